// SPDX-License-Identifier: MIT
// "Download figures": every window's figures as the page has them, in CSV and in JSON, with the
// renderer that drew them: for each window its settings, the distance its figures are of, its band
// figures in the words of its table, and the lens's fitted rows of its pixels, each number to the
// last bit of its double. A window's settings are those the page's switches say, where the page has
// them (filtersPage.settingsOf), else the program's own, as its window's GL context holds them.
'use strict';

(function () {
    const page = window.filtersPage;
    const latest = new Map();  // by canvas: the window's last figures, in page order
    const lensFigures = ['depth', 'frequency', 'harmonics', 'pixels', 'mean', 'kept', 'shift', 'aliasing'];

    document.addEventListener('filters-figured', (event) => {
        latest.set(event.target, event.detail);
    });

    const glNames = {
        0x2600: 'GL_NEAREST', 0x2601: 'GL_LINEAR',
        0x2700: 'GL_NEAREST_MIPMAP_NEAREST', 0x2701: 'GL_LINEAR_MIPMAP_NEAREST',
        0x2702: 'GL_NEAREST_MIPMAP_LINEAR', 0x2703: 'GL_LINEAR_MIPMAP_LINEAR',
    };
    // The texture the window last drew with, as its context has it: a canvas gives back the
    // context it already has.
    function programsSettings(canvas) {
        const gl = canvas.getContext('webgl');
        if (!gl || !gl.getParameter(gl.TEXTURE_BINDING_2D))
            return {};
        const name = (p) => glNames[gl.getTexParameter(gl.TEXTURE_2D, p)] ?? String(gl.getTexParameter(gl.TEXTURE_2D, p));
        return {
            'magnification filter': name(gl.TEXTURE_MAG_FILTER),
            'minification filter': name(gl.TEXTURE_MIN_FILTER),
        };
    }

    function windows() {
        const list = [];
        for (const [canvas, d] of latest) {
            const switches = page.settingsOf?.(d.program, d.window);
            const [head, ...rows] = d.rows;
            const figures = {};
            for (const [name, ...cells] of rows)
                figures[name] = cells;
            list.push({
                program: d.program,
                window: d.window,
                title: canvas.dataset.title,
                settings: switches ?? programsSettings(canvas),
                'settings from': switches ? 'the page\'s switches' : 'the program',
                distance: d.trans,
                bands: head.slice(1),
                figures,
                'lens rows': page.lensOf(d.lens).rows.map((r) => {
                    const row = { row: r.row };
                    for (const f of lensFigures)
                        row[f] = Number.isNaN(r[f]) ? null : r[f];
                    return row;
                }),
            });
        }
        return list;
    }

    function asJSON() {
        return JSON.stringify({ renderer: page.renderer, windows: windows() }, null, 1) + '\n';
    }

    // RFC 4180: a field with a comma, a quote or a line break quoted, its quotes doubled.
    const field = (v) => {
        const s = v === null || v === undefined || Number.isNaN(v) ? '' : String(v);
        return /[",\r\n]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
    };
    // A line a number: the band figures as their tables show them, then the lens's rows.
    function asCSV() {
        const lines = [['renderer', 'program', 'window', 'title', 'settings', 'settings from', 'distance', 'part',
            'band or row', 'figure', 'value']];
        for (const w of windows()) {
            const settings = Object.entries(w.settings).map(([k, v]) => `${k}: ${v}`).join('; ');
            const common = [page.renderer, w.program, w.window, w.title, settings, w['settings from'], w.distance];
            for (const [name, cells] of Object.entries(w.figures))
                cells.forEach((cell, b) => lines.push([...common, 'band', w.bands[b], name, cell]));
            for (const r of w['lens rows'])
                for (const f of lensFigures)
                    lines.push([...common, 'lens row', r.row, f, r[f]]);
        }
        return lines.map((l) => l.map(field).join(',')).join('\r\n') + '\r\n';
    }

    function save(name, type, text) {
        const url = URL.createObjectURL(new Blob([text], { type }));
        const a = document.createElement('a');
        a.href = url;
        a.download = name;
        document.body.append(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(url), 60000);
    }

    page.figuresAs = { csv: asCSV, json: asJSON };

    const place = document.getElementById('renderer');
    if (!place)
        return;
    const control = document.createElement('p');
    control.id = 'download';
    control.append('Download every window\'s figures: ');
    for (const [label, name, type, make] of [['CSV', 'filters-figures.csv', 'text/csv', asCSV],
        ['JSON', 'filters-figures.json', 'application/json', asJSON]]) {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = label;
        button.dataset.format = label.toLowerCase();
        button.addEventListener('click', () => save(name, type, make()));
        control.append(button, ' ');
    }
    place.after(control);
    page.ready?.then(() => {}, () => {
        control.hidden = true;
    });
})();
