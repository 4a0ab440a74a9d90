// SPDX-License-Identifier: MIT
// The walk: a button under each window that takes the plane, a Down key at a time, to the far bound
// and back the same number of Up keys, as a user pressing them would, with the window's figures,
// plot and magnifier following at every step. The keys go through the program's own key path (a
// keydown on the window's canvas, which GLUT hands the program), so that the distance is always
// the program's own; the model of the programs' distance rule (the lab's labNextDistance) only
// says where the far bound is, and where the program and the model part the walk stops and says
// so. The same button stops it between two steps; so does a key the user presses in the window.
// One walk a program at a time: its windows share the distance.
'use strict';

(function () {
    const page = window.filtersPage;
    const walking = new Map();  // by program: the walk under way

    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));

    // One key into the window, done once the page has the figures of what it drew and shown them.
    function press(canvas, key) {
        return new Promise((resolve) => {
            const figured = (event) => {
                if (event.detail.table.dataset.of !== canvas.dataset.draws + '/' + canvas.dataset.keys)
                    return;
                canvas.removeEventListener('filters-figured', figured);
                frame().then(() => resolve(event.detail));
            };
            canvas.addEventListener('filters-figured', figured);
            canvas.dispatchEvent(new KeyboardEvent('keydown', { key, code: key, bubbles: true, cancelable: true }));
        });
    }

    function buttonsOf(program) {
        return [...document.querySelectorAll(`.walk[data-program="${program}"] button`)];
    }

    async function walk(control, canvas, program) {
        const module = page.programs[program];
        const lab = page.lab;
        const under = { cancelled: false };
        walking.set(program, under);
        const button = control.querySelector('button');
        const status = control.querySelector('output');
        for (const b of buttonsOf(program))
            b.disabled = b !== button;
        button.textContent = 'stop the walk';
        control.dataset.state = 'walking';
        const say = (text) => {
            status.textContent = text;
        };
        const stopOnKey = (event) => {
            if (event.isTrusted)
                under.cancelled = true;
        };
        canvas.addEventListener('keydown', stopOnKey);
        let away = 0, back = 0, parted = '';
        // A step the model says the program takes, and the program then took.
        const step = async (key, direction) => {
            const from = module._myWebDistance();
            const to = lab._labNextDistance(from, direction);
            if (to === from)
                return false;
            const detail = await press(canvas, key);
            if (detail.trans !== to) {
                parted = `the program went to ${detail.trans}, where the model of its keys says ${to}`;
                return false;
            }
            return true;
        };
        try {
            while (!under.cancelled && await step('ArrowDown', -1)) {
                ++away;
                control.dataset.away = String(away);
                say(`${away} steps away`);
            }
            while (!under.cancelled && !parted && back < away && await step('ArrowUp', +1)) {
                ++back;
                control.dataset.back = String(back);
                say(`${away} steps away, ${back} back`);
            }
        } finally {
            canvas.removeEventListener('keydown', stopOnKey);
            walking.delete(program);
            for (const b of buttonsOf(program))
                b.disabled = false;
            button.textContent = 'walk';
            const where = `the plane ${(-module._myWebDistance()).toFixed(2)} from the start`;
            if (parted)
                say(`stopped: ${parted}`);
            else if (under.cancelled)
                say(`stopped after ${away} steps away and ${back} back, ${where}`);
            else
                say(`walked ${away} steps to the far bound and ${back} back, ${where}`);
            control.dataset.state = under.cancelled || parted ? 'stopped' : 'done';
            control.dataset.walks = String(Number(control.dataset.walks ?? 0) + 1);
        }
    }

    document.addEventListener('filters-figured', (event) => {
        const canvas = event.target;
        const figure = canvas.closest('figure');
        if (figure.querySelector('.walk'))
            return;
        const { program } = event.detail;
        const control = document.createElement('div');
        control.className = 'walk';
        control.dataset.program = program;
        control.dataset.window = String(event.detail.window);
        control.dataset.state = 'idle';
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = 'walk';
        button.title = 'Down a step at a time to the far bound, then back as many steps Up';
        const status = document.createElement('output');
        button.addEventListener('click', () => {
            const under = walking.get(program);
            if (under)
                under.cancelled = true;
            else
                walk(control, canvas, program);
        });
        control.append(button, status);
        (figure.querySelector('svg.lens-plot') ?? event.detail.table).after(control);
    });
})();
