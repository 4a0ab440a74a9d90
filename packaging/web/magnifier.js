// SPDX-License-Identifier: MIT
// The magnifier: the pixels of a window under the pointer, each a square of `zoom` pixels, with no
// smoothing, so that the learner sees the very pixels that alias rather than the browser's
// resampling of them. It shows the window's pixels as the page read them back for its figures
// (page.js hands them over with each filters-figured event), top row first, as the canvas shows
// them turned over by its CSS: so the magnifier shows what the user sees. Cells beyond the
// window's edge are the colour `outside`, which no window shows.
'use strict';

(function () {
    const page = window.filtersPage;
    const radius = 7, zoom = 10, cells = 2 * radius + 1, size = cells * zoom, pad = 5;
    const outside = [230, 236, 245];
    // The pixels each window last showed, by canvas.
    const shown = new Map();
    let aside, view, words, under = null;

    function make() {
        aside = document.createElement('aside');
        aside.id = 'magnifier';
        aside.setAttribute('aria-label', 'the pixels under the pointer, enlarged');
        words = document.createElement('p');
        words.textContent = 'Point at a window to see its pixels enlarged.';
        view = document.createElement('canvas');
        view.id = 'magnifier-view';
        view.width = size;
        view.height = size;
        // The pixel under the pointer marked beside the picture, above its column and left of its
        // row, so that nothing covers a pixel of it.
        const column = document.createElement('div');
        column.className = 'mark column';
        column.style.left = `${pad + radius * zoom}px`;
        column.style.width = `${zoom}px`;
        const row = document.createElement('div');
        row.className = 'mark row';
        row.style.top = `${pad + radius * zoom}px`;
        row.style.height = `${zoom}px`;
        const frame = document.createElement('div');
        frame.className = 'view';
        frame.style.padding = `${pad}px`;
        frame.append(view, column, row);
        aside.append(frame, words);
        aside.hidden = true;
        document.body.append(aside);
    }

    // Every cell its one pixel's colour, written straight into the image: nothing resamples it.
    function paint() {
        const { canvas, x, y } = under;
        const s = shown.get(canvas);
        if (!s)
            return;
        const image = new ImageData(size, size);
        for (let cy = 0; cy < cells; ++cy)
            for (let cx = 0; cx < cells; ++cx) {
                const px = x + cx - radius, py = y + cy - radius;
                const inside = px >= 0 && py >= 0 && px < s.pixels.width && py < s.pixels.height;
                const at = (py * s.pixels.width + px) * 3;
                const rgb = inside ? s.pixels.rgb.subarray(at, at + 3) : outside;
                for (let j = 0; j < zoom; ++j)
                    for (let i = 0; i < zoom; ++i) {
                        const o = ((cy * zoom + j) * size + cx * zoom + i) * 4;
                        image.data[o] = rgb[0];
                        image.data[o + 1] = rgb[1];
                        image.data[o + 2] = rgb[2];
                        image.data[o + 3] = 255;
                    }
            }
        view.getContext('2d').putImageData(image, 0, 0);
        const at = (y * s.pixels.width + x) * 3;
        const [r, g, b] = s.pixels.rgb.subarray(at, at + 3);
        words.textContent = `${canvas.dataset.title}, pixel (${x}, ${y}) from the top left: ` +
            `red ${r}, green ${g}, blue ${b}`;
        Object.assign(aside.dataset, { program: s.program, window: String(s.window), x: String(x),
            y: String(y), of: s.of });
        aside.hidden = false;
    }

    document.addEventListener('filters-figured', (event) => {
        const d = event.detail;
        shown.set(event.target, { pixels: d.shown, program: d.program, window: d.window, of: d.table.dataset.of });
        if (!aside)
            make();
        if (under?.canvas === event.target)
            paint();
    });

    // The pixel under the pointer, from the canvas's box as laid out: the canvas is turned over
    // by its CSS, but so are the pixels it shows, so the row from the box's top is the picture's.
    document.addEventListener('pointermove', (event) => {
        const canvas = event.target;
        if (!(canvas instanceof HTMLCanvasElement) || !shown.has(canvas))
            return;
        const box = canvas.getBoundingClientRect();
        const x = Math.floor((event.clientX - box.left) * canvas.width / box.width);
        const y = Math.floor((event.clientY - box.top) * canvas.height / box.height);
        if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height)
            return;
        under = { canvas, x, y };
        // On the other side of the page from the pointer, so as not to cover the window looked at.
        aside?.classList.toggle('left', event.clientX > window.innerWidth / 2);
        paint();
    });

    page.magnifier = { radius, zoom, outside };
})();
