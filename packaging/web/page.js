// SPDX-License-Identifier: MIT
// The page's own script: starts both programs, each in the element of its name, and keeps the lab's
// figures under every window up to date, computed by the model (lab.js) from the window's own
// pixels at the distance it was last drawn at, and then the switches beside them (switches.js). What
// it has started is in window.filtersPage.
'use strict';

(function () {
    const page = { programs: {}, lab: null, renderer: '' };
    window.filtersPage = page;

    function say(text) {
        const message = document.getElementById('message');
        message.textContent = text;
        message.hidden = false;
    }
    const noWebGL = 'This browser gives the page no WebGL, which the programs draw with, so there is ' +
        'nothing to show here. Turn WebGL (or hardware acceleration) on in the browser\'s settings, ' +
        'or open the page in another browser.';

    // Which renderer draws the windows: the figures hold for the pixels it makes.
    const probe = document.createElement('canvas').getContext('webgl');
    if (!probe) {
        say(noWebGL);
        page.ready = Promise.reject(new Error('no WebGL'));
        page.ready.catch(() => {});
        return;
    }
    const info = probe.getExtension('WEBGL_debug_renderer_info');
    page.renderer = probe.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : probe.RENDERER);
    probe.getExtension('WEBGL_lose_context')?.loseContext();
    document.getElementById('renderer').textContent = 'The windows are drawn by: ' + page.renderer + '.';

    // The figures of one window: a row a figure, a column a depth band and one for all depths.
    function figuresOf(name, module, number) {
        const lab = page.lab;
        const shown = module.readWindow(number);
        const trans = module._myWebDistance();
        const pixels = lab._malloc(shown.rgb.length);
        const nameBytes = lab._malloc(name.length + 1);
        let text, lens;
        try {
            lab.HEAPU8.set(shown.rgb, pixels);
            lab.stringToUTF8(name, nameBytes, name.length + 1);
            text = lab.UTF8ToString(lab._labFigures(nameBytes, shown.width, shown.height, trans, pixels));
            // The lens of the same pixels, row by row and binned, for what follows the figures.
            lens = lab.UTF8ToString(lab._labLens());
        } finally {
            lab._free(nameBytes);
            lab._free(pixels);
        }
        const rows = text.split('\n').filter((line) => line !== '').map((line) => line.split('\t'));
        return { trans, rows, lens, shown };
    }

    function farther(trans) {
        const away = -trans;
        if (away === 0)
            return 'at the start';
        return away > 0 ? `the plane ${away.toFixed(2)} farther than at the start`
            : `the plane ${(-away).toFixed(2)} nearer than at the start`;
    }

    function show(table, canvas, figures) {
        table.replaceChildren();
        const caption = table.createCaption();
        caption.textContent = `The lab's figures of this window, ${farther(figures.trans)}, by depth band:`;
        const [head, ...body] = figures.rows;
        // The bands by their depths alone, under the word in the corner, so that the table is no
        // wider than a small window.
        const headRow = table.createTHead().insertRow();
        head.forEach((cell, i) => {
            const th = document.createElement('th');
            th.scope = 'col';
            th.textContent = i === 0 ? 'depth' : cell.replace(/^depth /, '');
            headRow.append(th);
        });
        const tbody = table.createTBody();
        for (const [name, ...cells] of body) {
            const row = tbody.insertRow();
            const th = document.createElement('th');
            th.scope = 'row';
            th.textContent = name;
            row.append(th);
            for (const cell of cells)
                row.insertCell().textContent = cell;
        }
        // For whoever follows the page: the distance and the state of the window the figures are of.
        table.dataset.trans = String(figures.trans);
        table.dataset.of = canvas.dataset.draws + '/' + canvas.dataset.keys;
    }

    // Each window's figures anew once it has drawn or taken a key, after the events waiting.
    function follow(name, module) {
        module.windows.forEach((canvas, i) => {
            const table = document.createElement('table');
            table.className = 'lab';
            canvas.after(table);
            let waiting = false;
            const update = () => {
                waiting = false;
                const figures = figuresOf(name, module, i + 1);
                show(table, canvas, figures);
                // What follows the figures (the plot and the rest, each a script of its own)
                // listens for them here.
                canvas.dispatchEvent(new CustomEvent('filters-figured', { bubbles: true,
                    detail: { program: name, window: i + 1, table, ...figures } }));
            };
            const later = () => {
                if (!waiting) {
                    waiting = true;
                    setTimeout(update, 0);
                }
            };
            canvas.addEventListener('filters-drawn', later);
            canvas.addEventListener('filters-keyed', later);
            later();
        });
    }

    page.ready = filtersLab().then((lab) => {
        page.lab = lab;
        return Promise.all(['filtergrid', 'filterrow'].map((name) =>
            window[name]({
                host: document.getElementById(name),
                noWebGL: () => say(noWebGL),
            }).then((module) => {
                page.programs[name] = module;
                follow(name, module);
            })));
    }).then(() => window.filtersSwitches.start(page)).then(() => true, (e) => {
        say('The programs could not be started: ' + e);
        throw e;
    });
})();
