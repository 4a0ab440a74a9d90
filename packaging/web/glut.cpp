// SPDX-License-Identifier: MIT
// The part of GLUT that the programs call, on a web page through emscripten's HTML5 API: each window
// is a captioned <canvas tabindex=0> with a WebGL context of its own, put into the element the page
// hands the program (Module.host). Keys go to the canvas that has the focus, as an X server sends
// them to the window that has it, and a canvas that gains the focus is drawn again, as an X window
// is when it comes to the top. The event loop is the browser's: glutMainLoop shows every window once
// and returns, and the callbacks run from the browser's events from then on.
#include <GL/glut.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>
#include <emscripten/html5_webgl.h>

namespace {

constexpr int maxWindows = 8;

struct Window {
    char selector[64];  // "#" and the canvas's id
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context;
    int width, height;
    void (*display)();
    void (*reshape)(int, int);
    void (*special)(int, int, int);
    bool redisplay;  // a draw is asked for
};

Window windows[maxWindows + 1];  // by window number, from 1 in the order they are made
int windowCount = 0;
int current = 0;
int nextWidth = 300, nextHeight = 300;
bool drawScheduled = false;

// The DOM's key names of the keys GLUT hands the special-key callback, with GLUT's numbers.
struct SpecialKey {
    const char *name;
    int key;
};
// clang-format off
const SpecialKey specialKeys[] = {
    {"F1", GLUT_KEY_F1},   {"F2", GLUT_KEY_F2},   {"F3", GLUT_KEY_F3},   {"F4", GLUT_KEY_F4},
    {"F5", GLUT_KEY_F5},   {"F6", GLUT_KEY_F6},   {"F7", GLUT_KEY_F7},   {"F8", GLUT_KEY_F8},
    {"F9", GLUT_KEY_F9},   {"F10", GLUT_KEY_F10}, {"F11", GLUT_KEY_F11}, {"F12", GLUT_KEY_F12},
    {"ArrowLeft", GLUT_KEY_LEFT},       {"ArrowUp", GLUT_KEY_UP},
    {"ArrowRight", GLUT_KEY_RIGHT},     {"ArrowDown", GLUT_KEY_DOWN},
    {"PageUp", GLUT_KEY_PAGE_UP},       {"PageDown", GLUT_KEY_PAGE_DOWN},
    {"Home", GLUT_KEY_HOME},            {"End", GLUT_KEY_END},
    {"Insert", GLUT_KEY_INSERT},
};
// clang-format on

void makeCurrent(int number)
{
    current = number;
    emscripten_webgl_make_context_current(windows[number].context);
}

}  // namespace

// The page's side: the canvas in its captioned figure, the figures' hooks, and the read-back.
// clang-format off
EM_JS(int, webMakeCanvas, (const char *title, int width, int height, int number, char *selector, int size), {
    const host = Module['host'];
    if (!host)
        return 0;
    const figure = document.createElement('figure');
    figure.className = 'window';
    const caption = document.createElement('figcaption');
    caption.textContent = UTF8ToString(title);
    const canvas = document.createElement('canvas');
    canvas.id = host.id + '-' + number;
    canvas.width = width;
    canvas.height = height;
    canvas.tabIndex = 0;
    // The program draws its picture upside down in the buffer, where an X window's lies top row
    // first: turned over, the canvas shows it the right way up.
    canvas.style.transform = 'scaleY(-1)';
    canvas.dataset.title = UTF8ToString(title);
    canvas.dataset.draws = '0';
    canvas.dataset.keys = '0';
    figure.append(caption, canvas);
    host.append(figure);
    stringToUTF8('#' + canvas.id, selector, size);
    return 1;
});

EM_JS(void, webKeepContext, (int number, EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context, const char *selector), {
    const canvas = document.querySelector(UTF8ToString(selector));
    (Module['windows'] = Module['windows'] || [])[number - 1] = canvas;
    // The window's pixels, top row first, as RGB: the buffer holds the picture upside down, so
    // WebGL's read, bottom row first, gives them in that order.
    Module['readWindow'] = Module['readWindow'] || function(n) {
        const c = Module['windows'][n - 1];
        const gl = GL.contexts[Module['contexts'][n - 1]].GLctx;
        const rgba = new Uint8Array(c.width * c.height * 4);
        gl.readPixels(0, 0, c.width, c.height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
        const rgb = new Uint8Array(c.width * c.height * 3);
        for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
            rgb[j] = rgba[i];
            rgb[j + 1] = rgba[i + 1];
            rgb[j + 2] = rgba[i + 2];
        }
        return {width: c.width, height: c.height, rgb: rgb};
    };
    (Module['contexts'] = Module['contexts'] || [])[number - 1] = context;
});

EM_JS(void, webNoWebGL, (), {
    if (Module['noWebGL'])
        Module['noWebGL']();
});

// What the page may want to follow: a window drawn, a key taken.
EM_JS(void, webTell, (int number, int keyed), {
    const canvas = Module['windows'][number - 1];
    const what = keyed ? 'keys' : 'draws';
    canvas.dataset[what] = String(Number(canvas.dataset[what]) + 1);
    canvas.dispatchEvent(new CustomEvent(keyed ? 'filters-keyed' : 'filters-drawn', {bubbles: true}));
});
// clang-format on

namespace {

void draw(int number)
{
    Window &w = windows[number];
    w.redisplay = false;
    if (w.display == nullptr)
        return;
    makeCurrent(number);
    w.display();
    webTell(number, 0);
}

// The draws asked for since the last, in window order, once the browser is back in its event loop.
void drawAsked(void *)
{
    drawScheduled = false;
    for (int n = 1; n <= windowCount; ++n)
        if (windows[n].redisplay)
            draw(n);
}

void askDraw(int number)
{
    windows[number].redisplay = true;
    if (!drawScheduled) {
        drawScheduled = true;
        emscripten_set_timeout(drawAsked, 0, nullptr);
    }
}

int numberOf(void *userData)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(userData));
}

EM_BOOL keyDown(int, const EmscriptenKeyboardEvent *e, void *userData)
{
    const int number = numberOf(userData);
    for (const SpecialKey &k : specialKeys)
        if (std::strcmp(e->key, k.name) == 0) {
            if (windows[number].special != nullptr) {
                makeCurrent(number);
                // The programs take no notice of where the pointer is.
                windows[number].special(k.key, 0, 0);
                webTell(number, 1);
            }
            // Taken, so that the browser does not scroll the page with it too.
            return EM_TRUE;
        }
    return EM_FALSE;
}

EM_BOOL focused(int, const EmscriptenFocusEvent *, void *userData)
{
    askDraw(numberOf(userData));
    return EM_FALSE;
}

}  // namespace

void glutInit(int *, char **)
{
}

void glutInitWindowSize(int width, int height)
{
    nextWidth = width;
    nextHeight = height;
}

// The page lays the canvases out itself, side by side where they fit: no window overlaps another.
void glutInitWindowPosition(int, int)
{
}

int glutCreateWindow(const char *title)
{
    if (windowCount == maxWindows) {
        std::fprintf(stderr, "glut: no more than %d windows\n", maxWindows);
        std::exit(1);
    }
    const int number = windowCount + 1;
    Window &w = windows[number];
    if (webMakeCanvas(title, nextWidth, nextHeight, number, w.selector, sizeof w.selector) == 0) {
        std::fprintf(stderr, "glut: the page gave no element for the windows (Module.host)\n");
        std::exit(1);
    }
    EmscriptenWebGLContextAttributes a;
    emscripten_webgl_init_context_attributes(&a);
    a.alpha = EM_FALSE;
    a.depth = EM_FALSE;
    a.stencil = EM_FALSE;
    // A window's pixels as the desktop's: no multisampling, and the picture kept after it is shown,
    // as a single-buffered window keeps it, until the window draws again.
    a.antialias = EM_FALSE;
    a.preserveDrawingBuffer = EM_TRUE;
    a.majorVersion = 1;
    a.minorVersion = 0;
    w.context = emscripten_webgl_create_context(w.selector, &a);
    if (w.context <= 0) {
        webNoWebGL();
        std::fprintf(stderr, "glut: this browser gives the page no WebGL context\n");
        std::exit(1);
    }
    w.width = nextWidth;
    w.height = nextHeight;
    windowCount = number;
    webKeepContext(number, w.context, w.selector);
    void *data = reinterpret_cast<void *>(static_cast<std::intptr_t>(number));
    emscripten_set_keydown_callback(w.selector, data, EM_FALSE, keyDown);
    emscripten_set_focus_callback(w.selector, data, EM_FALSE, focused);
    makeCurrent(number);
    return number;
}

void glutDisplayFunc(void (*callback)())
{
    windows[current].display = callback;
}

void glutReshapeFunc(void (*callback)(int, int))
{
    windows[current].reshape = callback;
}

void glutSpecialFunc(void (*callback)(int, int, int))
{
    windows[current].special = callback;
}

int glutGetWindow()
{
    return current;
}

void glutSetWindow(int number)
{
    if (number >= 1 && number <= windowCount)
        makeCurrent(number);
}

void glutPostRedisplay()
{
    if (current != 0)
        askDraw(current);
}

// As the X windows come up: each is given its size, then drawn, in the order they were made.
void glutMainLoop()
{
    for (int n = 1; n <= windowCount; ++n) {
        Window &w = windows[n];
        if (w.reshape != nullptr) {
            makeCurrent(n);
            w.reshape(w.width, w.height);
        }
        draw(n);
    }
}
