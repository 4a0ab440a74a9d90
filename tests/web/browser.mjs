// SPDX-License-Identifier: MIT
// The browser side of the web tests: starts Chromium through puppeteer-core on the renderer asked
// for, opens the page and then does what the test asks, one command a line on standard input, one
// answer a line on standard output:
//   windows PROGRAM        -> windows N
//   window PROGRAM N       -> window WIDTH HEIGHT SHOWNWIDTH SHOWNHEIGHT TABINDEX CAPTION
//                                                             (the canvas's buffer and its size as
//                                                              laid out, in CSS pixels)
//   read PROGRAM N         -> picture WIDTH HEIGHT BASE64     (the window's RGB, top row first)
//   state PROGRAM N        -> state DRAWS KEYS                (draws GLUT made, keys it took)
//   click PROGRAM N        -> ok                              (once the window has drawn again)
//   focus PROGRAM N        -> ok                              (the same, the focus given by script)
//   keys KEY COUNT [TAKEN] -> ok                              (once the focused window took TAKEN
//                                                              of them, all by default)
//   figures PROGRAM N      -> figures TRANS ROW|ROW...        (cells of a row between tabs)
//   plot PROGRAM N         -> plot TRANS HALF POINT|POINT...   (the plot by the window's figures, once
//                                                              they are of its last draw and key: the
//                                                              x of its half-cycle line, then each
//                                                              point "SERIES FIGURE BIN FREQUENCY
//                                                              VALUE PIXELS CX CY", from its SVG)
//   point PROGRAM N X Y    -> magnifier X Y W H SHOWNW SHOWNH ZOOM RADIUS R,G,B BASE64
//                                                             (the pointer moved onto the window's
//                                                              pixel (X, Y) from its top left, and
//                                                              the magnifier's pixels as RGB once
//                                                              it shows that pixel; R,G,B the colour
//                                                              of the cells beyond the window)
//   shot SELECTOR FILE     -> ok                              (a screenshot of the element, as PNG,
//                                                              with nothing floating over it)
//   walk PROGRAM N [AWAY]  -> walk STATE AWAY BACK TRANS,...  (its walk button clicked and, given
//                                                              AWAY, clicked again once it has made
//                                                              that many steps away; once it ends,
//                                                              the distance of every figures the
//                                                              window had meanwhile)
//   download FORMAT DIR    -> download LINE|LINE...           (its download button clicked, the
//                                                              file read from DIR, and its content
//                                                              in lines of one number each, the
//                                                              same for CSV and JSON)
//   bench PROGRAM N RUNS   -> bench MS,MS... MS,MS...         (for the benchmark: RUNS keys into the
//                                                              window, Down and Up in turn, each
//                                                              timed from the key until the page
//                                                              has its figures and its plot anew;
//                                                              then the key's own part, the draw)
//   benchswitch PROGRAM N RUNS -> benchswitch MS,MS...        (for the benchmark: the window's
//                                                              minification filter switched RUNS
//                                                              times, to another and back in turn,
//                                                              each timed until its figures and
//                                                              plot are anew)
//   start RUNS             -> start MS,MS...                  (for the benchmark: the page opened
//                                                              anew RUNS times, each timed from the
//                                                              address until every window's
//                                                              figures and plot are on the page)
//   scroll                 -> scroll X Y
//   message                -> message TEXT
//   reload                 -> as the first line               (the page opened anew)
//   open [HASH] [noaniso]  -> as the first line               (the page opened anew at the address
//                                                              with that part after '#'; noaniso:
//                                                              its WebGL offering no anisotropic
//                                                              filtering)
//   address                -> address HASH                    (the part after '#', "-" for none)
//   ignored                -> ignored TEXT                    (the page's line of parts it ignored)
//   set PROGRAM N SWITCH VALUE -> ok                          (a window's switch set as a user sets
//                                                              it, once the window has drawn again:
//                                                              min, mag (GL names), bias, aniso,
//                                                              steps (numbers), levels (on, off);
//                                                              reset (any VALUE) presses the reset)
//   switches PROGRAM N     -> switches MIN MAG BIAS ANISO LEVELS STEPS CHANGED ANISOMAX ANISOOFF
//                                                             (the controls as they show)
//   press PROGRAM N SWITCH KEY COUNT -> ok                    (KEY pressed COUNT times on that
//                                                              switch, each once the window has
//                                                              drawn after the one before)
//   viewport WIDTH HEIGHT  -> ok
//   place PROGRAM N        -> place X Y                       (the canvas's top left on the page)
//   quit                   -> (the browser closed, and the end)
// A command that fails answers "error WHY". The first line, once the page is up, is
// "ready RENDERER", or "noprograms MESSAGE" when the page could not start them (no WebGL), or
// "nobrowser WHY" when Chromium would not start.
// usage: node browser.mjs CHROMIUM RENDERER PROFILE-DIR URL
//   RENDERER  vulkan (Mesa's lavapipe), gl-egl (Mesa's llvmpipe), swiftshader, or nowebgl
import puppeteer from 'puppeteer-core';
import { createInterface } from 'node:readline';
import { existsSync, readFileSync } from 'node:fs';

const [chromium, renderer, profile, url] = process.argv.slice(2);
if (!url) {
    console.error('usage: node browser.mjs CHROMIUM RENDERER PROFILE-DIR URL');
    process.exit(2);
}
// The machine's network is closed: nothing that calls out (updates, sync, QUIC), a profile of the
// test's own, and the renderer named outright. Mesa's drivers are on Chromium's block list, which
// would put SwiftShader in their place without a word.
const flags = {
    vulkan: ['--use-angle=vulkan', '--ignore-gpu-blocklist'],
    'gl-egl': ['--use-angle=gl-egl', '--ignore-gpu-blocklist'],
    swiftshader: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
    nowebgl: ['--disable-webgl', '--disable-3d-apis'],
};
if (!flags[renderer]) {
    console.error(`browser.mjs: no renderer ${renderer}`);
    process.exit(2);
}
const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-quic', `--user-data-dir=${profile}`, ...flags[renderer]];
// Chromium's sandbox cannot start as root; it is given up only there.
if (process.getuid?.() === 0)
    args.push('--no-sandbox');

function answer(line) {
    process.stdout.write(line.replace(/\n/g, ' ') + '\n');
}

let browser;
try {
    browser = await puppeteer.launch({ executablePath: chromium, headless: true, pipe: true, args });
} catch (e) {
    answer(`nobrowser Chromium (${chromium}) did not start: ${e.message.split('\n')[0]} ` +
        '(Debian\'s is apt-get install -y chromium)');
    process.exit(1);
}
// Whatever ends this process ends the browser with it.
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP'])
    process.on(signal, () => browser.process()?.kill('SIGKILL') && process.exit(1));
const page = await browser.newPage();
// Smaller than the page, so that a key that scrolls shows.
await page.setViewport({ width: 1280, height: 720 });
const problems = [];
page.on('pageerror', (e) => problems.push(e.message));
// The page loaded anew, and what it says once its programs have started, or could not: at the
// address with `hash` after '#', and, asked for, with its WebGL contexts offering no anisotropic
// filtering, as a browser or GPU without it has them.
let hideAnisotropy = null;
async function open(hash = '', noAniso = '') {
    if (hideAnisotropy) {
        await page.removeScriptToEvaluateOnNewDocument(hideAnisotropy.identifier);
        hideAnisotropy = null;
    }
    if (noAniso === 'noaniso')
        hideAnisotropy = await page.evaluateOnNewDocument(() => {
            const proto = WebGLRenderingContext.prototype;
            const get = proto.getExtension, list = proto.getSupportedExtensions;
            proto.getExtension = function (name) {
                return /texture_filter_anisotropic/i.test(name) ? null : get.call(this, name);
            };
            proto.getSupportedExtensions = function () {
                return list.call(this).filter((n) => !/texture_filter_anisotropic/i.test(n));
            };
        });
    // A new address that differs only after '#' would not load the page anew.
    await page.goto('about:blank');
    await page.goto(hash && hash !== '-' ? `${url}#${hash}` : url);
    const started = await page.evaluate(() => window.filtersPage.ready.then(() => '', (e) => String(e)));
    if (started !== '')
        return 'noprograms ' + (await page.$eval('#message', (m) => m.textContent));
    return 'ready ' + (await page.evaluate(() => window.filtersPage.renderer));
}
answer(await open());

const canvas = (program, n) => `#${program}-${n}`;
const stateOf = (program, n) => page.$eval(canvas(program, n), (c) => [Number(c.dataset.draws), Number(c.dataset.keys)]);
async function drawnSince(program, n, draws) {
    await page.waitForFunction((sel, d) => Number(document.querySelector(sel).dataset.draws) > d,
        { timeout: 10000 }, canvas(program, n), draws);
}

const control = (program, n, which) => `#${program}-${n}-${which}`;
async function drawnAfter(program, n, change) {
    const [draws] = await stateOf(program, n);
    const changed = await change();
    if (changed)
        await drawnSince(program, n, draws);
}

// A download's content, CSV or JSON alike, a line a number:
//   renderer TEXT
//   window PROGRAM N DISTANCE SETTINGS-FROM\tTITLE
//   setting PROGRAM N NAME\tVALUE
//   band PROGRAM N BAND\tFIGURE\tCELL
//   lens PROGRAM N ROW FIGURE VALUE                  (VALUE empty where the figure is not known)
function jsonLines(text) {
    const d = JSON.parse(text);
    const lines = [`renderer ${d.renderer}`];
    for (const w of d.windows) {
        const at = `${w.program} ${w.window}`;
        lines.push(`window ${at} ${w.distance} ${w['settings from']}\t${w.title}`);
        for (const [k, v] of Object.entries(w.settings))
            lines.push(`setting ${at} ${k}\t${v}`);
        for (const [name, cells] of Object.entries(w.figures))
            cells.forEach((c, b) => lines.push(`band ${at} ${w.bands[b]}\t${name}\t${c}`));
        for (const r of w['lens rows'])
            for (const [k, v] of Object.entries(r))
                if (k !== 'row')
                    lines.push(`lens ${at} ${r.row} ${k} ${v === null ? '' : v}`);
    }
    return lines;
}

// RFC 4180, strictly: fields quoted or not, quotes doubled, lines ended by CRLF.
function csvRecords(text) {
    const records = [];
    let record = [], field = '', i = 0;
    while (i < text.length) {
        if (text[i] === '"') {
            ++i;
            for (;;) {
                if (i >= text.length)
                    throw new Error('a quoted field never ends');
                if (text[i] === '"' && text[i + 1] === '"') {
                    field += '"';
                    i += 2;
                } else if (text[i] === '"') {
                    ++i;
                    break;
                } else
                    field += text[i++];
            }
        }
        while (i < text.length && text[i] !== ',' && text[i] !== '\r' && text[i] !== '\n') {
            if (text[i] === '"')
                throw new Error(`a quote inside an unquoted field, at ${i}`);
            field += text[i++];
        }
        if (text[i] === ',') {
            record.push(field);
            field = '';
            ++i;
        } else if (text[i] === '\r' && text[i + 1] === '\n') {
            record.push(field);
            records.push(record);
            record = [];
            field = '';
            i += 2;
        } else if (i < text.length)
            throw new Error(`a line not ended by CRLF, at ${i}`);
    }
    if (field !== '' || record.length > 0)
        throw new Error('the last line is not ended by CRLF');
    return records;
}

function csvLines(text) {
    const [head, ...records] = csvRecords(text);
    const want = 'renderer,program,window,title,settings,settings from,distance,part,band or row,figure,value';
    if (head.join(',') !== want)
        throw new Error(`the CSV's head is ${head.join(',')}, not ${want}`);
    const lines = [];
    const windowsSeen = new Set();
    for (const r of records) {
        if (r.length !== head.length)
            throw new Error(`a CSV line of ${r.length} fields: ${r.join(',')}`);
        const [renderer, program, number, title, settings, from, distance, part, key, figure, value] = r;
        const at = `${program} ${number}`;
        if (windowsSeen.size === 0)
            lines.push(`renderer ${renderer}`);
        if (!windowsSeen.has(at)) {
            windowsSeen.add(at);
            lines.push(`window ${at} ${distance} ${from}\t${title}`);
            for (const s of settings === '' ? [] : settings.split('; ')) {
                const colon = s.indexOf(': ');
                lines.push(`setting ${at} ${s.slice(0, colon)}\t${s.slice(colon + 2)}`);
            }
        }
        if (part === 'band')
            lines.push(`band ${at} ${key}\t${figure}\t${value}`);
        else if (part === 'lens row')
            lines.push(`lens ${at} ${key} ${figure} ${value}`);
        else
            throw new Error(`a CSV line of no part known: ${r.join(',')}`);
    }
    return lines;
}

// For the benchmark: RUNS changes to a window, each timed from the change until the page has its
// figures and plot anew, and the change's own part: a key (Down and Up in turn; its own part the
// draw) or its minification filter switched (to bilinear, or nearest where it is bilinear, and back).
async function timedChanges(program, n, runs, what) {
    return page.evaluate(async (sel, min, count, by) => {
        const c = document.querySelector(sel), control = document.querySelector(min);
        const own = control.value, other = own === 'GL_LINEAR' ? 'GL_NEAREST' : 'GL_LINEAR';
        const whole = [], parts = [];
        for (let i = 0; i < count; ++i) {
            // After every listener of the event, the plot's among them, has run.
            const figured = new Promise((resolve) => {
                const f = (e) => {
                    if (e.target !== c)
                        return;
                    document.removeEventListener('filters-figured', f);
                    queueMicrotask(() => resolve(performance.now()));
                };
                document.addEventListener('filters-figured', f);
            });
            const began = performance.now();
            if (by === 'key') {
                const key = i % 2 === 0 ? 'ArrowDown' : 'ArrowUp';
                c.dispatchEvent(new KeyboardEvent('keydown', { key, code: key, bubbles: true, cancelable: true }));
            } else {
                control.value = i % 2 === 0 ? other : own;
                control.dispatchEvent(new Event('change', { bubbles: true }));
            }
            parts.push(performance.now() - began);
            whole.push((await figured) - began);
            await new Promise((r) => requestAnimationFrame(() => r()));
        }
        return [whole, parts];
    }, canvas(program, n), control(program, n, 'min'), Number(runs), what);
}

const commands = {
    reload: () => open(),
    open,
    async address() {
        return 'address ' + (await page.evaluate(() => location.hash.replace(/^#/, '') || '-'));
    },
    async ignored() {
        return 'ignored ' + (await page.$eval('#ignored', (m) => (m.hidden ? '' : m.textContent)));
    },
    // As a user: a choice picked from the list, a slider moved to its place, the box ticked, the
    // button pressed; nothing is drawn when the switch already stands there.
    async set(program, n, which, value) {
        const sel = control(program, n, which);
        await drawnAfter(program, n, async () => {
            if (which === 'reset') {
                await page.click(sel);
                return true;
            }
            if (which === 'min' || which === 'mag') {
                if ((await page.$eval(sel, (c) => c.value)) === value)
                    return false;
                await page.select(sel, value);
                return true;
            }
            if (which === 'levels') {
                if ((await page.$eval(sel, (c) => c.checked)) === (value === 'on'))
                    return false;
                await page.click(sel);
                return true;
            }
            return page.$eval(sel, (c, v) => {
                if (c.disabled)
                    throw new Error(`${c.id} is disabled`);
                if (c.value === v)
                    return false;
                c.value = v;
                if (c.value !== v)
                    throw new Error(`${c.id} takes no ${v}`);
                c.dispatchEvent(new Event('input', { bubbles: true }));
                c.dispatchEvent(new Event('change', { bubbles: true }));
                return true;
            }, value);
        });
        return 'ok';
    },
    async switches(program, n) {
        const c = (which) => control(program, n, which);
        const s = await page.evaluate((ids) => {
            const get = (id) => document.querySelector(id);
            return [get(ids.min).value, get(ids.mag).value, get(ids.bias).value, get(ids.aniso).value,
                get(ids.levels).checked ? 'on' : 'off', get(ids.steps).value, get(ids.changed).hidden ? 'no' : 'yes',
                get(ids.aniso).max, get(ids.aniso).disabled ? 'disabled' : 'enabled'];
        }, Object.fromEntries(['min', 'mag', 'bias', 'aniso', 'levels', 'steps', 'changed'].map((w) => [w, c(w)])));
        return 'switches ' + s.join(' ');
    },
    // One key at a time, each drawn before the next: draws asked for in one go are drawn once.
    async press(program, n, which, key, count) {
        await page.focus(control(program, n, which));
        for (let i = 0; i < Number(count); ++i) {
            const [draws] = await stateOf(program, n);
            await page.keyboard.press(key);
            await drawnSince(program, n, draws);
        }
        return 'ok';
    },
    async viewport(width, height) {
        await page.setViewport({ width: Number(width), height: Number(height) });
        return 'ok';
    },
    async place(program, n) {
        const at = await page.$eval(canvas(program, n), (c) => {
            const r = c.getBoundingClientRect();
            return [Math.round(r.left + window.scrollX), Math.round(r.top + window.scrollY)];
        });
        return 'place ' + at.join(' ');
    },
    async windows(program) {
        return 'windows ' + (await page.evaluate((p) => window.filtersPage.programs[p].windows.length, program));
    },
    async window(program, n) {
        const w = await page.$eval(canvas(program, n), (c) => [c.width, c.height,
            Math.round(c.getBoundingClientRect().width), Math.round(c.getBoundingClientRect().height), c.tabIndex,
            c.closest('figure')?.querySelector('figcaption')?.textContent ?? '']);
        return 'window ' + w.join(' ');
    },
    async read(program, n) {
        const p = await page.evaluate((name, number) => {
            const shown = window.filtersPage.programs[name].readWindow(Number(number));
            let text = '';
            for (let i = 0; i < shown.rgb.length; i += 0x8000)
                text += String.fromCharCode(...shown.rgb.subarray(i, i + 0x8000));
            return { width: shown.width, height: shown.height, rgb: btoa(text) };
        }, program, n);
        return `picture ${p.width} ${p.height} ${p.rgb}`;
    },
    async state(program, n) {
        const [draws, keys] = await stateOf(program, n);
        return `state ${draws} ${keys}`;
    },
    // A window that has the focus already gains it only once it has lost it: so it is taken away
    // first, and the window drawn anew as any window given the focus is.
    async click(program, n) {
        const [draws] = await stateOf(program, n);
        await page.$eval(canvas(program, n), (c) => document.activeElement === c && c.blur());
        await page.click(canvas(program, n));
        await drawnSince(program, n, draws);
        return 'ok';
    },
    async focus(program, n) {
        const [draws] = await stateOf(program, n);
        await page.$eval(canvas(program, n), (c) => {
            if (document.activeElement === c)
                c.blur();
            c.focus();
        });
        await drawnSince(program, n, draws);
        return 'ok';
    },
    async keys(key, count, taken = count) {
        const focused = await page.evaluate(() => document.activeElement.id);
        const before = await page.evaluate(() => Number(document.activeElement.dataset.keys ?? 0));
        for (let i = 0; i < Number(count); ++i)
            await page.keyboard.press(key);
        if (!focused)
            throw new Error('no window has the focus');
        await page.waitForFunction((id, b) => Number(document.getElementById(id).dataset.keys) >= b,
            { timeout: 10000 }, focused, before + Number(taken));
        return 'ok';
    },
    async figures(program, n) {
        // The figures of the window as it is now: computed after its last draw and key.
        const sel = canvas(program, n);
        await page.waitForFunction((s) => {
            const c = document.querySelector(s);
            const t = c.parentElement.querySelector('table.lab');
            return t && t.dataset.of === c.dataset.draws + '/' + c.dataset.keys;
        }, { timeout: 10000 }, sel);
        const f = await page.$eval(sel, (c) => {
            const t = c.parentElement.querySelector('table.lab');
            const rows = [...t.tBodies[0].rows].map((r) => [...r.cells].map((x) => x.textContent).join('\t'));
            return { trans: t.dataset.trans, rows };
        });
        return `figures ${f.trans} ${f.rows.join('|')}`;
    },
    async plot(program, n) {
        const sel = canvas(program, n);
        await page.waitForFunction((s) => {
            const c = document.querySelector(s);
            const svg = c.closest('figure').querySelector('svg.lens-plot');
            return svg && svg.dataset.of === c.dataset.draws + '/' + c.dataset.keys;
        }, { timeout: 10000 }, sel);
        const p = await page.$eval(sel, (c) => {
            const svg = c.closest('figure').querySelector('svg.lens-plot');
            const halves = [...svg.querySelectorAll('line.half-cycle')].map((l) => l.getAttribute('x1'));
            const points = [...svg.querySelectorAll('circle.point')].map((e) => [e.dataset.series,
                e.dataset.figure, e.dataset.bin, e.dataset.frequency, e.dataset.value, e.dataset.pixels,
                e.getAttribute('cx'), e.getAttribute('cy')].join(' '));
            return { trans: svg.dataset.trans, half: halves.join(','), points };
        });
        return `plot ${p.trans} ${p.half} ${p.points.join('|')}`;
    },
    async point(program, n, x, y) {
        const sel = canvas(program, n);
        await page.$eval(sel, (c) => c.scrollIntoView({ block: 'center', inline: 'center' }));
        const box = await page.$eval(sel, (c) => {
            const r = c.getBoundingClientRect();
            return { left: r.left, top: r.top };
        });
        await page.mouse.move(box.left + Number(x) + 0.5, box.top + Number(y) + 0.5);
        await page.waitForFunction((s, p, w, px, py) => {
            const c = document.querySelector(s);
            const m = document.getElementById('magnifier');
            return m && !m.hidden && m.dataset.program === p && m.dataset.window === w && m.dataset.x === px &&
                m.dataset.y === py && m.dataset.of === c.dataset.draws + '/' + c.dataset.keys;
        }, { timeout: 10000 }, sel, program, n, x, y);
        const m = await page.evaluate(() => {
            const view = document.getElementById('magnifier-view');
            const rgba = view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
            let text = '';
            for (let i = 0; i < rgba.length; i += 4)
                text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
            const r = view.getBoundingClientRect();
            const { zoom, radius, outside } = window.filtersPage.magnifier;
            return [view.width, view.height, Math.round(r.width), Math.round(r.height), zoom, radius,
                outside.join(','), btoa(text)];
        });
        return `magnifier ${x} ${y} ${m.join(' ')}`;
    },
    async shot(selector, file) {
        const e = await page.$(selector);
        if (!e)
            throw new Error(`no element ${selector}`);
        await e.scrollIntoView();
        // The element alone: the magnifier, which floats over the page, is hidden meanwhile unless
        // it is what is shot.
        const alone = await e.evaluate((el) => {
            const m = document.getElementById('magnifier');
            const hide = m && !m.contains(el) && m.style.visibility !== 'hidden';
            if (hide)
                m.style.visibility = 'hidden';
            return hide;
        });
        try {
            await e.screenshot({ path: file });
        } finally {
            if (alone)
                await page.evaluate(() => { document.getElementById('magnifier').style.visibility = ''; });
        }
        return 'ok';
    },
    async walk(program, n, away) {
        const sel = canvas(program, n);
        await page.$eval(sel, (c) => {
            const seen = [];
            c.filtersWalkSeen = seen;
            c.addEventListener('filters-figured', (e) => seen.push(e.detail.trans));
        });
        const button = `.walk[data-program="${program}"][data-window="${n}"] button`;
        const walks = await page.$eval(button, (b) => Number(b.parentElement.dataset.walks ?? 0));
        await page.click(button);
        if (away !== undefined) {
            await page.waitForFunction((b, a) => Number(document.querySelector(b).parentElement.dataset.away ?? 0) >= a,
                { timeout: 60000 }, button, Number(away));
            await page.click(button);
        }
        await page.waitForFunction((b, w) => Number(document.querySelector(b).parentElement.dataset.walks ?? 0) > w,
            { timeout: 120000 }, button, walks);
        const w = await page.$eval(button, (b) => {
            const d = b.parentElement.dataset;
            return [d.state, d.away ?? 0, d.back ?? 0];
        });
        const seen = await page.$eval(sel, (c) => c.filtersWalkSeen.join(','));
        return `walk ${w.join(' ')} ${seen}`;
    },
    async download(format, dir) {
        const cdp = await browser.target().createCDPSession();
        await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
        const file = `${dir}/filters-figures.${format}`;
        await page.click(`#download button[data-format="${format}"]`);
        const until = Date.now() + 20000;
        while (!existsSync(file)) {
            if (Date.now() > until)
                throw new Error(`nothing downloaded into ${file}`);
            await new Promise((r) => setTimeout(r, 50));
        }
        await cdp.detach();
        const text = readFileSync(file, 'utf8');
        return `download ${(format === 'json' ? jsonLines(text) : csvLines(text)).join('|')}`;
    },
    async bench(program, n, runs) {
        const [whole, draws] = await timedChanges(program, n, runs, 'key');
        return `bench ${whole.join(',')} ${draws.join(',')}`;
    },
    async benchswitch(program, n, runs) {
        const [whole] = await timedChanges(program, n, runs, 'switch');
        return `benchswitch ${whole.join(',')}`;
    },
    async start(runs) {
        // Each window's figures, once every listener of them has run, timed from the navigation.
        const watch = await page.evaluateOnNewDocument(() => {
            window.filtersFiguredAt = new Map();
            document.addEventListener('filters-figured', (e) => {
                queueMicrotask(() => {
                    if (!window.filtersFiguredAt.has(e.target.id))
                        window.filtersFiguredAt.set(e.target.id, performance.now());
                });
            });
        });
        const times = [];
        try {
            for (let i = 0; i < Number(runs); ++i) {
                await page.goto(url);
                await page.evaluate(() => window.filtersPage.ready);
                await page.waitForFunction(() => {
                    const ids = Object.values(window.filtersPage.programs).flatMap((m) => m.windows.map((c) => c.id));
                    return ids.length > 0 && ids.every((id) => window.filtersFiguredAt.has(id));
                }, { timeout: 20000 });
                times.push(await page.evaluate(() => Math.max(...window.filtersFiguredAt.values())));
            }
        } finally {
            await page.removeScriptToEvaluateOnNewDocument(watch.identifier);
        }
        return `start ${times.join(',')}`;
    },
    async scroll() {
        const [x, y] = await page.evaluate(() => [window.scrollX, window.scrollY]);
        return `scroll ${x} ${y}`;
    },
    async message() {
        return 'message ' + (await page.$eval('#message', (m) => (m.hidden ? '' : m.textContent)));
    },
};

for await (const line of createInterface({ input: process.stdin })) {
    const [name, ...rest] = line.trim().split(/\s+/);
    if (name === 'quit')
        break;
    let said;
    try {
        if (!commands[name])
            throw new Error(`no command ${name}`);
        said = await commands[name](...rest);
    } catch (e) {
        said = `error ${name}: ${e.message}`;
    }
    // An error the page's own scripts met meanwhile fails whatever was asked.
    if (problems.length > 0)
        said = `error the page: ${problems.splice(0).join('; ')}`;
    answer(said);
}
await browser.close();
