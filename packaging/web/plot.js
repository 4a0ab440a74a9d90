// SPDX-License-Identifier: MIT
// A plot under each window's figures: what the window keeps of the stripes and how much it aliases
// against the stripes' frequency, through the lab's lens on the window's own pixels, binned as the
// quality tool bins them for docs/lens-*.png (twenty bins a decade); the box picture's curve dashed
// beside it, and the line of half a cycle per pixel, past which the pixel grid holds none of the
// stripes. Drawn as SVG, anew each time the page has the window's figures anew (the event
// filters-figured, page.js). The lab's lens text is read here for the other parts of the page too:
// filtersPage.lensOf(text).
'use strict';

(function () {
    const page = window.filtersPage;
    const svgNS = 'http://www.w3.org/2000/svg';

    // The lab's lens (lab.cpp, labLens): a line a record, the numbers between spaces.
    function lensOf(text) {
        const lens = { curve: { window: [], box: [] }, rows: [] };
        for (const line of text.split('\n')) {
            const [kind, ...words] = line.split(' ');
            if (kind === 'curve') {
                const [bin, low, high, middle, rows, pixels, kept, aliasing] = words.slice(1).map(Number);
                lens.curve[words[0]]?.push({ bin, low, high, middle, rows, pixels, kept, aliasing });
            } else if (kind === 'row') {
                const [row, depth, frequency, harmonics, pixels, mean, kept, shift, aliasing] = words.map(Number);
                lens.rows.push({ row, depth, frequency, harmonics, pixels, mean, kept, shift, aliasing });
            }
        }
        return lens;
    }
    page.lensOf = lensOf;

    function element(name, attributes, parent, text) {
        const e = document.createElementNS(svgNS, name);
        for (const [k, v] of Object.entries(attributes))
            e.setAttribute(k, String(v));
        if (text !== undefined)
            e.textContent = text;
        parent?.append(e);
        return e;
    }

    const width = 330, left = 44, right = 10, top = 18, panel = 92, gap = 20, bottom = 52;
    const height = top + 2 * panel + gap + bottom;
    // The quality tool's plots span 0.05 to 2.5 cycles per pixel; a window's rows beyond widen it.
    function frequencyScale(points) {
        let low = 0.05, high = 2.5;
        for (const p of points) {
            low = Math.min(low, p.low);
            high = Math.max(high, p.high);
        }
        const a = Math.log(low), b = Math.log(high);
        return { low, high, x: (f) => left + (Math.log(f) - a) / (b - a) * (width - left - right) };
    }
    // A round top for the aliasing: 10, 20, 50, 100, 150 or 200, at least the largest value.
    function roundUp(v) {
        for (const top of [10, 20, 50, 100, 150, 200])
            if (v <= top)
                return top;
        return Math.ceil(v / 50) * 50;
    }

    // A figure's points and their curve, `times` its value against `highest` up the panel; each
    // point keeps the model's own value beside where it is drawn.
    function drawPanel(svg, at, figure, times, label, highest, scale, curves, ticks) {
        const y = (v) => at + panel - v * times / highest * panel;
        const tickAt = (t) => at + panel - t / highest * panel;
        const g = element('g', { class: `panel ${figure}` }, svg);
        element('rect', { x: left, y: at, width: width - left - right, height: panel, class: 'frame' }, g);
        for (const t of ticks) {
            element('line', { x1: left - 3, x2: left, y1: tickAt(t), y2: tickAt(t), class: 'tick' }, g);
            element('text', { x: left - 5, y: tickAt(t) + 3, 'text-anchor': 'end', class: 'tick' }, g, String(t));
        }
        element('text', { x: left, y: at - 5, class: 'label' }, g, label);
        const half = scale.x(0.5);
        element('line', { x1: half, x2: half, y1: at, y2: at + panel, class: 'half-cycle', 'data-frequency': 0.5 }, g);
        for (const [series, points] of Object.entries(curves)) {
            const shown = points.filter((p) => !Number.isNaN(p[figure]));
            element('polyline', {
                class: `curve ${series}`,
                points: shown.map((p) => `${scale.x(p.middle)},${y(p[figure])}`).join(' '),
            }, g);
            for (const p of shown)
                element('circle', {
                    class: `point ${series}`, r: series === 'box' ? 1.6 : 2.2,
                    cx: scale.x(p.middle), cy: y(p[figure]),
                    'data-series': series, 'data-figure': figure, 'data-bin': p.bin,
                    'data-frequency': p.middle, 'data-value': p[figure], 'data-pixels': p.pixels,
                }, g);
        }
    }

    function draw(svg, detail) {
        const lens = lensOf(detail.lens);
        const curves = { box: lens.curve.box, window: lens.curve.window };
        svg.replaceChildren();
        element('title', {}, svg, 'kept and aliasing against the stripes\' frequency, this window ' +
            'solid, the box picture dashed');
        const scale = frequencyScale([...curves.window, ...curves.box]);
        // Kept is a share, drawn in per cent as the tables show it.
        drawPanel(svg, top, 'kept', 100, 'kept, %', 105, scale, curves, [0, 50, 100]);
        let most = 0;
        for (const p of [...curves.window, ...curves.box])
            most = Math.max(most, p.aliasing);
        const highest = roundUp(most);
        drawPanel(svg, top + panel + gap, 'aliasing', 1, 'aliasing, rms 0-255', highest, scale, curves,
            [0, highest / 2, highest]);
        const axis = top + 2 * panel + gap;
        for (const f of [0.05, 0.1, 0.2, 0.5, 1, 2].filter((f) => f >= scale.low && f <= scale.high)) {
            element('line', { x1: scale.x(f), x2: scale.x(f), y1: axis, y2: axis + 3, class: 'tick' }, svg);
            element('text', { x: scale.x(f), y: axis + 13, 'text-anchor': 'middle', class: 'tick' }, svg, String(f));
        }
        element('text', { x: left + (width - left - right) / 2, y: axis + 27, 'text-anchor': 'middle', class: 'label' },
            svg, 'the stripes, cycles per pixel');
        element('text', { x: scale.x(0.5) + 3, y: top - 5, class: 'note' }, svg, 'half a cycle a pixel');
        const legend = element('g', { class: 'legend' }, svg);
        const key = axis + 44;
        element('line', { x1: left, x2: left + 18, y1: key - 3, y2: key - 3, class: 'curve window' }, legend);
        element('text', { x: left + 22, y: key }, legend, 'this window');
        element('line', { x1: left + 100, x2: left + 118, y1: key - 3, y2: key - 3, class: 'curve box' }, legend);
        element('text', { x: left + 122, y: key }, legend, 'the box picture');
        svg.dataset.of = detail.table.dataset.of;
        svg.dataset.trans = String(detail.trans);
    }

    document.addEventListener('filters-figured', (event) => {
        const canvas = event.target;
        const figure = canvas.closest('figure');
        let svg = figure.querySelector('svg.lens-plot');
        if (!svg) {
            svg = element('svg', {
                class: 'lens-plot', width, height, viewBox: `0 0 ${width} ${height}`, role: 'img',
                'aria-label': 'What this window keeps of the stripes and how much it aliases, against ' +
                    'the stripes\' frequency',
            });
            event.detail.table.after(svg);
        }
        draw(svg, event.detail);
    });
})();
