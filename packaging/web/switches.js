// SPDX-License-Identifier: MIT
// The switches beside each window: its minification and magnification filters, a level-of-detail
// bias, anisotropic filtering, the levels coded by colour, and the distance of the plane, in presses
// of Down. The programs' own settings are where every switch starts; each change draws its window
// anew at once (and so its figures follow). The whole state stays in the page's address, after the
// '#', so that a link opens the same page; the parts of an address the page does not know are
// ignored, each named in a line of the page. page.js starts it once both programs run, through
// window.filtersSwitches.start(page).
'use strict';

(function () {
    // GL's names and values, with a word for each.
    const minFilters = [
        ['GL_NEAREST', 0x2600, 'nearest texel'],
        ['GL_LINEAR', 0x2601, 'bilinear'],
        ['GL_NEAREST_MIPMAP_NEAREST', 0x2700, 'nearest texel of the nearest level'],
        ['GL_LINEAR_MIPMAP_NEAREST', 0x2701, 'bilinear in the nearest level'],
        ['GL_NEAREST_MIPMAP_LINEAR', 0x2702, 'nearest texels of two levels, blended'],
        ['GL_LINEAR_MIPMAP_LINEAR', 0x2703, 'trilinear'],
    ];
    const magFilters = minFilters.slice(0, 2);
    const nameOf = (value) => minFilters.find((f) => f[1] === value)?.[0] ?? '';
    const valueOf = (name) => minFilters.find((f) => f[0] === name)?.[1] ?? 0;
    const biasBound = 3, farthest = 98;

    // The distance after each number of presses of Down, by the model of the programs' rule (the
    // lab's labNextDistance, filled in at the start), so that a step count and a distance name one
    // another.
    const walk = [0];
    function stepsOf(trans) {
        const exact = walk.indexOf(trans);
        return exact >= 0 ? exact : Math.min(farthest, Math.max(0, Math.round(-trans / 0.1)));
    }

    const programs = {};  // by name: { module, windows: [{ canvas, own, now, controls, steps }] }
    let most = 0;  // the most anisotropy the browser offers, 0 for none
    // The address as opened stays as it was given (its ignored parts too) until a switch or a key
    // changes the state: the address of the state as opened, null until then.
    let written = null;

    const same = (a, b) => a.min === b.min && a.mag === b.mag && a.bias === b.bias && a.aniso === b.aniso &&
        a.levels === b.levels;

    // Sets a window's sampling in its program, which draws it anew.
    function apply(program, w) {
        const s = w.now;
        program.module._myWebSample(w.number, s.min, s.mag, s.bias, s.aniso > 1 ? s.aniso : 0, s.levels ? 1 : 0);
    }

    // The address of the whole state: each program's distance, and each window's switches that
    // differ from the program's own, in a fixed order.
    function address() {
        const parts = [];
        for (const [name, program] of Object.entries(programs)) {
            const steps = stepsOf(program.module._myWebDistance());
            if (steps !== 0)
                parts.push(`${name}.steps=${steps}`);
            for (const w of program.windows) {
                const { own, now } = w, at = `${name}.${w.number}.`;
                if (now.min !== own.min)
                    parts.push(at + 'min=' + nameOf(now.min));
                if (now.mag !== own.mag)
                    parts.push(at + 'mag=' + nameOf(now.mag));
                if (now.bias !== own.bias)
                    parts.push(at + 'bias=' + now.bias);
                if (now.aniso !== own.aniso)
                    parts.push(at + 'aniso=' + now.aniso);
                if (now.levels !== own.levels)
                    parts.push(at + 'levels=on');
            }
        }
        return parts.join('&');
    }
    function keepAddress() {
        const text = address();
        if (written === null || text === written)
            return;
        written = text;
        history.replaceState(null, '', location.pathname + location.search + (text ? '#' + text : ''));
    }

    // The controls as the state has them, and the mark of a window whose switches are not the
    // program's own.
    function show(w) {
        const c = w.controls, s = w.now;
        c.min.value = nameOf(s.min);
        c.mag.value = nameOf(s.mag);
        c.bias.value = String(s.bias);
        c.biasShown.textContent = (s.bias > 0 ? '+' : '') + s.bias.toFixed(2);
        if (most > 0) {
            c.aniso.value = String(s.aniso);
            c.anisoShown.textContent = s.aniso > 1 ? `${s.aniso} ×` : 'off (1 ×)';
        }
        c.levels.checked = s.levels;
        const changed = !same(s, w.own);
        c.mark.hidden = !changed;
        w.canvas.closest('figure').classList.toggle('changed', changed);
    }
    function showSteps(program, w) {
        const steps = stepsOf(program.module._myWebDistance());
        w.controls.steps.value = String(steps);
        w.controls.stepsShown.textContent = steps === 0 ? 'at the start'
            : `${steps} × Down, ${(steps / 10).toFixed(1)} farther`;
    }

    function labelled(panel, id, text, control, shown) {
        const row = document.createElement('div');
        row.className = 'switch';
        const label = document.createElement('label');
        label.htmlFor = id;
        label.textContent = text;
        control.id = id;
        row.append(label, control);
        if (shown) {
            shown.id = id + '-shown';
            shown.htmlFor = id;
            row.append(shown);
        }
        panel.append(row);
        return control;
    }
    function select(options) {
        const s = document.createElement('select');
        for (const [name, , word] of options)
            s.add(new Option(`${name}: ${word}`, name));
        return s;
    }
    function range(min, max, step) {
        const r = document.createElement('input');
        r.type = 'range';
        r.min = String(min);
        r.max = String(max);
        r.step = String(step);
        return r;
    }

    // A window's panel, right under its canvas, before its figures.
    function panelOf(name, program, w) {
        const id = w.canvas.id;
        const panel = document.createElement('fieldset');
        panel.className = 'switches';
        const legend = document.createElement('legend');
        legend.textContent = `Switches of ${w.canvas.dataset.title}`;
        panel.append(legend);
        const mark = document.createElement('p');
        mark.className = 'mark';
        mark.id = id + '-changed';
        mark.textContent = 'Changed: not as the program has it.';
        mark.hidden = true;
        panel.append(mark);
        const c = { mark };
        c.min = labelled(panel, id + '-min', 'minification filter', select(minFilters));
        c.mag = labelled(panel, id + '-mag', 'magnification filter', select(magFilters));
        c.biasShown = document.createElement('output');
        c.bias = labelled(panel, id + '-bias', 'level-of-detail bias', range(-biasBound, biasBound, 0.25), c.biasShown);
        c.anisoShown = document.createElement('output');
        c.aniso = labelled(panel, id + '-aniso', 'anisotropic filtering', range(1, Math.max(most, 1), 1), c.anisoShown);
        if (most === 0) {
            c.aniso.disabled = true;
            c.anisoShown.textContent = 'not offered by this browser';
        }
        const levels = document.createElement('input');
        levels.type = 'checkbox';
        c.levels = labelled(panel, id + '-levels', 'level colours (each mip level its own)', levels);
        c.stepsShown = document.createElement('output');
        c.steps = labelled(panel, id + '-steps', 'distance, in presses of Down', range(0, farthest, 1), c.stepsShown);
        const reset = document.createElement('button');
        reset.type = 'button';
        reset.id = id + '-reset';
        reset.textContent = 'As the program has it';
        panel.append(reset);
        w.controls = c;

        const changed = (what) => {
            apply(program, w);
            show(w);
            keepAddress();
            return what;
        };
        c.min.addEventListener('change', () => changed((w.now.min = valueOf(c.min.value))));
        c.mag.addEventListener('change', () => changed((w.now.mag = valueOf(c.mag.value))));
        c.bias.addEventListener('input', () => changed((w.now.bias = Number(c.bias.value))));
        c.aniso.addEventListener('input', () => changed((w.now.aniso = Number(c.aniso.value))));
        c.levels.addEventListener('change', () => changed((w.now.levels = c.levels.checked)));
        reset.addEventListener('click', () => changed((w.now = { ...w.own })));
        c.steps.addEventListener('input', () => {
            program.module._myWebWalk(w.number, Number(c.steps.value));
            showSteps(program, w);
            keepAddress();
        });
        // The keys move the plane: the window's distance shows where it was drawn.
        const follow = () => {
            showSteps(program, w);
            keepAddress();
        };
        w.canvas.addEventListener('filters-drawn', follow);
        w.canvas.addEventListener('filters-keyed', follow);
        w.canvas.after(panel);
        show(w);
        showSteps(program, w);
    }

    // What the address asks, part by part; what it cannot take is named, with why.
    function read(text) {
        const asked = {}, ignored = [];
        if (text === '')
            return { asked, ignored };
        for (const part of text.split('&')) {
            let key, value;
            try {
                [key, value] = decodeURIComponent(part).split(/=(.*)/s);
            } catch {
                ignored.push([part, 'not readable']);
                continue;
            }
            const why = take(asked, key, value);
            if (why)
                ignored.push([part, why]);
        }
        return { asked, ignored };
    }
    // Takes one part into `asked`, or says why not.
    function take(asked, key, value) {
        if (value === undefined)
            return 'not a name=value part';
        const steps = /^(\w+)\.steps$/.exec(key);
        const sw = /^(\w+)\.(\d+)\.(min|mag|bias|aniso|levels)$/.exec(key);
        const name = (steps ?? sw)?.[1];
        if (!name || !programs[name])
            return 'not a part this page knows';
        if (key in asked)
            return 'given before';
        if (steps) {
            if (!/^\d+$/.test(value) || Number(value) > farthest)
                return `not a distance (0 to ${farthest} presses of Down)`;
            asked[key] = Number(value);
            return '';
        }
        const number = Number(sw[2]);
        if (!/^[1-9]\d*$/.test(sw[2]) || number > programs[name].windows.length)
            return `${name} has no window ${sw[2]}`;
        const what = sw[3];
        if (what === 'min' || what === 'mag') {
            const list = what === 'min' ? minFilters : magFilters;
            if (!list.some((f) => f[0] === value))
                return `not a ${what === 'min' ? 'minification' : 'magnification'} filter`;
            asked[key] = valueOf(value);
        } else if (what === 'bias') {
            const b = Number(value);
            if (!/^[+-]?\d+(\.\d+)?$/.test(value) || Math.abs(b) > biasBound || !Number.isInteger(b * 4))
                return `not a bias of -${biasBound} to +${biasBound} in quarter steps`;
            asked[key] = b;
        } else if (what === 'aniso') {
            if (most === 0)
                return 'this browser offers no anisotropic filtering';
            if (!/^\d+$/.test(value) || Number(value) < 1 || Number(value) > most)
                return `not a degree of 1 to ${most}, this browser's most`;
            asked[key] = Number(value);
        } else {
            if (value !== 'on' && value !== 'off')
                return 'not on or off';
            asked[key] = value === 'on';
        }
        return '';
    }

    function drawnOnce(canvas) {
        return new Promise((resolve) => canvas.addEventListener('filters-drawn', resolve, { once: true }));
    }

    // Opens the page as its address asks, and keeps the address from then on.
    function start(page) {
        for (let k = 1; k <= farthest; ++k)
            walk.push(page.lab._labNextDistance(walk[k - 1], -1));
        const first = Object.values(page.programs)[0];
        most = first && first.windows.length > 0 ? first._myWebMostAnisotropy(1) : 0;
        for (const [name, module] of Object.entries(page.programs)) {
            const windows = module.windows.map((canvas, i) => {
                const own = {
                    min: module._myWebOwnFilter(i + 1, 0),
                    mag: module._myWebOwnFilter(i + 1, 1),
                    bias: 0,
                    aniso: 1,
                    levels: false,
                };
                return { canvas, number: i + 1, own, now: { ...own } };
            });
            programs[name] = { module, windows };
        }
        for (const [name, program] of Object.entries(programs))
            for (const w of program.windows)
                panelOf(name, program, w);

        const { asked, ignored } = read(location.hash.replace(/^#/, ''));
        const line = document.getElementById('ignored');
        if (ignored.length > 0) {
            line.textContent = 'Ignored in the address, the program\'s own setting kept instead: ' +
                ignored.map(([part, why]) => `"${part}" (${why})`).join('; ') + '.';
            line.hidden = false;
        }
        page.ignored = ignored.map(([part]) => part);
        // What a window's switches are now, in words, for what the page gives away of it (its
        // figures' download).
        page.settingsOf = (name, number) => {
            const w = programs[name]?.windows[number - 1];
            if (!w)
                return undefined;
            return {
                'minification filter': nameOf(w.now.min),
                'magnification filter': nameOf(w.now.mag),
                'level-of-detail bias': String(w.now.bias),
                'anisotropy': String(w.now.aniso),
                'level colours': w.now.levels ? 'on' : 'off',
            };
        };
        const draws = [];
        for (const [name, program] of Object.entries(programs)) {
            const steps = asked[`${name}.steps`] ?? 0;
            if (steps !== 0)
                program.module._myWebWalk(0, steps);
            for (const w of program.windows) {
                for (const what of ['min', 'mag', 'bias', 'aniso', 'levels']) {
                    const key = `${name}.${w.number}.${what}`;
                    if (key in asked)
                        w.now[what] = asked[key];
                }
                if (!same(w.now, w.own) || steps !== 0) {
                    draws.push(drawnOnce(w.canvas));
                    apply(program, w);
                }
                show(w);
            }
        }
        return Promise.all(draws).then(() => {
            for (const program of Object.values(programs))
                for (const w of program.windows)
                    showSteps(program, w);
            written = address();
        });
    }

    window.filtersSwitches = { start };
})();
