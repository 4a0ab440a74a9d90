// SPDX-License-Identifier: MIT
// Windows, read-back and keys over Xlib, XTest and X-Resource; see xscreen.h.
#include "xscreen.h"

#include "clock.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace xscreen {

namespace {

// The effective user id is what counts here. An id with no entry in the user database, as can
// happen in a container, is given as its number, so the result is not empty for want of an entry.
std::string userName()
{
    const passwd *pw = getpwuid(geteuid());
    return pw != nullptr && pw->pw_name != nullptr ? pw->pw_name : std::to_string(geteuid());
}

// Shared by every display the process opens. The count only rises, so a caller notes it before a
// request and compares afterwards; the text is kept apart and emptied by takeErrors without
// touching the count.
int errors = 0;
std::string errorText;

// Xlib calls this while it reads from the server, so an error from a request without a reply shows
// up only at a later round trip. That is why functions sending such requests finish with XSync.
int countError(Display *dpy, XErrorEvent *e)
{
    char text[256];
    XGetErrorText(dpy, e->error_code, text, sizeof text);
    ++errors;
    // The length is tested before adding, so the text may pass 2000 by one entry and then stops
    // growing, while the count goes on.
    if (errorText.size() < 2000)
        errorText += std::string(errorText.empty() ? "" : "; ") + text + " (request " +
                     std::to_string(static_cast<int>(e->request_code)) + ")";
    return 0;
}

// The number of zero bits below the mask's lowest set bit: 0xff0000 gives 16. A mask of 0 gives 0;
// without that test the loop would never end.
int shiftOf(unsigned long mask)
{
    int s = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Scales a colour of whatever width the mask has to 0..255. With mask 0xf800 the shift is 11 and
// the largest value 31, so a stored 16 becomes 16 * 255 / 31 = 131, and 31 becomes 255. An empty
// mask gives 0 instead of dividing by zero.
unsigned char channel(unsigned long pixel, unsigned long mask)
{
    const unsigned long v = (pixel & mask) >> shiftOf(mask);
    const unsigned long max = mask >> shiftOf(mask);
    return max == 0 ? 0 : static_cast<unsigned char>(v * 255 / max);
}

// Asks for zero length, so only the property's type comes back and no contents. The call succeeds
// for a property that does not exist too, with type None, hence both tests at the end.
bool hasProperty(Display *dpy, Window w, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    const int r =
        XGetWindowProperty(dpy, w, property, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data);
    // Xlib allocates a byte even when no contents were asked for, so there is something to free.
    if (data != nullptr)
        XFree(data);
    return r == Success && type != None;
}

// Empty both for a window without a name and for one that has gone; clientWindows leaves out
// either kind.
std::string titleOf(Display *dpy, Window w)
{
    char *name = nullptr;
    if (XFetchName(dpy, w, &name) == 0 || name == nullptr)
        return "";
    std::string s = name;
    XFree(name);
    return s;
}

// Keeps the server's order, bottom of the stack first, which above() relies on. A window without
// children and a failed query both give an empty list.
std::vector<Window> childrenOf(Display *dpy, Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    if (XQueryTree(dpy, w, &root, &parent, &children, &count) != 0 && children != nullptr) {
        out.assign(children, children + count);
        XFree(children);
    }
    return out;
}

// The client window within a top-level one: the top-level itself when it carries WM_STATE or
// there is no window manager, else the first descendant that carries WM_STATE (which a window
// manager puts on the windows it manages).
Window clientOf(Display *dpy, Window top, Atom wmState)
{
    if (hasProperty(dpy, top, wmState))
        return top;
    std::vector<Window> level = childrenOf(dpy, top);
    // Goes down level by level, so the shallowest window with WM_STATE wins, and looks at no more
    // than four levels below the top one to bound the number of round trips.
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (const Window c : level) {
            if (hasProperty(dpy, c, wmState))
                return c;
            const std::vector<Window> below = childrenOf(dpy, c);
            next.insert(next.end(), below.begin(), below.end());
        }
        level = std::move(next);
    }
    return top;
}

}  // namespace

Display *openDisplay(const std::string &name)
{
    // Set before connecting, so that errors on the new display are counted from its first request.
    // The handler belongs to the whole process, not to one display.
    XSetErrorHandler(countError);
    const char *asked = name.empty() ? nullptr : name.c_str();
    Display *dpy = XOpenDisplay(asked);
    // A server that answers but lets no one in may only be starting over, as one does once its last
    // client has gone (unless started with -noreset): it lets clients in again a moment later. One
    // that still refuses after that means it.
    // Xlib has said the server's reason once already; the tries again keep quiet.
    const common::Deadline until = common::Deadline::afterMs(2000);
    // Only a refusal is worth waiting out: when nobody listens, the loop ends at once and a
    // mistyped display name fails without the two seconds' delay.
    while (dpy == nullptr && !until.passed() && whyUnreached(name) == Unreached::refused) {
        common::sleepMs(100);
        // Xlib writes its complaint straight to descriptor 2, so the descriptor itself is pointed
        // elsewhere for the length of the call. If it could not be duplicated, it is left alone,
        // as there would be no way to put it back.
        const int saved = dup(2), quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && quiet >= 0)
            dup2(quiet, 2);
        dpy = XOpenDisplay(asked);
        if (saved >= 0) {
            dup2(saved, 2);
            close(saved);
        }
        if (quiet >= 0)
            close(quiet);
    }
    return dpy;
}

// Tests only whether a connection is accepted, without speaking the X protocol. "Refused" is
// therefore meaningful only after XOpenDisplay has failed; a display in good order would give the
// same answer.
Unreached whyUnreached(const std::string &name)
{
    // Whether anything listens where Xlib would connect for this name: a local display's socket
    // (abstract, or in /tmp/.X11-unix), or a remote one's TCP port.
    const std::string full = XDisplayName(name.empty() ? nullptr : name.c_str());
    // The last colon, since the host may hold colons of its own: "::1:0" splits into "::1" and 0.
    const std::size_t colon = full.rfind(':');
    if (colon == std::string::npos)
        return Unreached::nobody;
    const std::string host = full.substr(0, colon);
    // Reading stops at the dot, so a screen number is ignored: ":1.0" gives 1.
    const long number = std::strtol(full.c_str() + colon + 1, nullptr, 10);
    auto answers = [](int family, const sockaddr *addr, socklen_t length) {
        const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool connected = connect(fd, addr, length) == 0;
        close(fd);
        return connected;
    };
    // An empty host means local sockets only, while "unix" goes on to try TCP on localhost when
    // neither socket answers.
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        for (const bool abstract : {true, false}) {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // An abstract name begins after a zero byte, which the zeroed structure already
            // supplies. The limit leaves room for that byte and for a closing zero.
            path.copy(addr.sun_path + (abstract ? 1 : 0), sizeof addr.sun_path - 2);
            // The length has to be exact, because trailing zeros would count as part of an
            // abstract name. For "/tmp/.X11-unix/X0", 17 characters after a 2-byte family, it is
            // 20 for the abstract socket and 19 for the one in the file system.
            const socklen_t length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
            if (answers(AF_UNIX, reinterpret_cast<const sockaddr *>(&addr), length))
                return Unreached::refused;
        }
        if (host.empty())
            return Unreached::nobody;
    }
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    // Display N listens on TCP port 6000 + N, so display 1 is at 6001. A host that cannot be
    // resolved counts as nobody.
    if (getaddrinfo(host == "unix" ? "localhost" : host.c_str(), std::to_string(6000 + number).c_str(), &hints,
                    &found) != 0)
        return Unreached::nobody;
    bool listening = false;
    // A name may have several addresses, IPv6 and IPv4 for instance; the first that answers
    // settles it.
    for (const addrinfo *a = found; a != nullptr && !listening; a = a->ai_next)
        listening = answers(a->ai_family, a->ai_addr, a->ai_addrlen);
    freeaddrinfo(found);
    return listening ? Unreached::refused : Unreached::nobody;
}

// Probes the display afresh, so the words describe the moment of this call rather than that of the
// failed opening.
std::string unreachedWords(const std::string &name)
{
    const std::string shown = XDisplayName(name.empty() ? nullptr : name.c_str());
    if (whyUnreached(name) == Unreached::refused)
        return "the X server on display " + shown +
               " refused the connection: most often this user has no authorization there, as under sudo or as "
               "another user than the desktop's. Run as the desktop's own user, or hand over its authorization "
               "(XAUTHORITY, e.g. sudo --preserve-env=XAUTHORITY), or allow this user on that desktop (xhost "
               "+SI:localuser:" +
               userName() + ")";
    return "no X server answers on display " + shown;
}

int errorCount()
{
    return errors;
}

std::string takeErrors()
{
    // A moved-from string has no guaranteed contents, so it is cleared explicitly before the
    // handler adds to it again.
    std::string s = std::move(errorText);
    errorText.clear();
    return s;
}

// A keysym only selects a key here; no Shift is pressed for it, so the keysyms for "a" and "A"
// press the same key on a usual layout. Each key is released before the next is pressed, so a
// modifier in the list does not hold for the keys after it.
void typeKeys(Display *dpy, const std::vector<unsigned long> &keysyms)
{
    int n = 0;
    for (const unsigned long k : keysyms) {
        const KeyCode code = XKeysymToKeycode(dpy, k);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        // Sends the queue off every 64 keys, so the server can start on a long list while the rest
        // is still being queued.
        if (++n % 64 == 0)
            XFlush(dpy);
    }
    XSync(dpy, False);
}

// Requests on one connection are carried out in order, so the focus is settled before the first
// key. The server refuses focus for a window that is not viewable; that is counted as an error,
// and the keys still go wherever the focus was.
void pressKeys(Display *dpy, Window w, const std::vector<unsigned long> &keysyms)
{
    XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
    typeKeys(dpy, keysyms);
}

void movePointer(Display *dpy, Point to)
{
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), to.x, to.y, CurrentTime);
    XSync(dpy, False);
}

void click(Display *dpy, Point at)
{
    // The motion comes first because a button event goes to whatever lies under the pointer at
    // that moment.
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), at.x, at.y, CurrentTime);
    XTestFakeButtonEvent(dpy, Button1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, Button1, False, CurrentTime);
    XSync(dpy, False);
}

// Only a request: on return the server has the message, but the program may close the window
// later, ask its user first, or not close it.
void closeWindow(Display *dpy, Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    // With format 32 Xlib takes each item as a C long, even where a long has 64 bits.
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent(dpy, w, False, NoEventMask, &e);
    XSync(dpy, False);
}

void setWmState(Display *dpy, Window w, long state)
{
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    const long value[2] = {state, static_cast<long>(None)};  // the state, and no icon window
    // Format 32 again means an array of longs, and the property's type is the WM_STATE atom
    // itself. Once set, clientOf recognises the window by it.
    XChangeProperty(dpy, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(value), 2);
    XSync(dpy, False);
}

namespace {

// Fills in what X says of a client window and the top-level window holding it; false if either has gone.
bool describe(Display *dpy, Window client, Window top, WindowInfo &w)
{
    w.id = client;
    w.frame = top;
    w.title = titleOf(dpy, client);
    XWindowAttributes a, frame;
    // Either window can vanish between the query that found it and this one, so both answers are
    // checked before any of the attributes is used.
    if (XGetWindowAttributes(dpy, client, &a) == 0 || XGetWindowAttributes(dpy, top, &frame) == 0)
        return false;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a frame. Translating the
    // client's own corner gives root coordinates: a borderless client at (4, 24) in a borderless
    // frame at (100, 50) comes out at (104, 74).
    if (XTranslateCoordinates(dpy, client, DefaultRootWindow(dpy), 0, 0, &w.x, &w.y, &child) == 0)
        return false;
    w.width = a.width;
    w.height = a.height;
    w.mapped = a.map_state == IsViewable && frame.map_state == IsViewable;
    return true;
}

}  // namespace

std::vector<WindowInfo> clientWindows(Display *dpy)
{
    std::vector<WindowInfo> out;
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    for (const Window top : childrenOf(dpy, DefaultRootWindow(dpy))) {
        WindowInfo w;
        // Windows that vanish during the listing are dropped without failing the rest, though
        // their errors are still counted.
        if (describe(dpy, clientOf(dpy, top, wmState), top, w) && !w.title.empty())
            out.push_back(w);
    }
    // The root's children come in stacking order, which changes with every raise; sorting by id
    // keeps the list steady between calls.
    std::sort(out.begin(), out.end(), [](const WindowInfo &a, const WindowInfo &b) { return a.id < b.id; });
    return out;
}

WindowInfo windowInfo(Display *dpy, Window id)
{
    // The top-level window holding it: the ancestor whose parent is the root.
    const int before = errors;
    Window at = id, root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Climbs until the parent is the root. Asked about the root itself, the parent is 0 and the
    // climb stops at once. The limit of eight bounds the round trips.
    for (int depth = 0; depth < 8; ++depth) {
        if (XQueryTree(dpy, at, &root, &parent, &children, &count) == 0)
            return {};
        // Only the parent is wanted, but the query allocates the list of children each time round.
        if (children != nullptr)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        at = parent;
    }
    WindowInfo w;
    // A title that could not be read does not make describe fail, so the error count is compared
    // too; any X error handled since the start makes the window count as gone.
    if (!describe(dpy, id, at, w) || errors != before)
        return {};
    return w;
}

std::vector<WindowInfo> mappedWindows(Display *dpy)
{
    std::vector<WindowInfo> out;
    for (const WindowInfo &w : clientWindows(dpy))
        if (w.mapped)
            out.push_back(w);
    return out;
}

// Takes the bounds of all the windows, then cuts them to the screen. Windows of 300x200 at (-20,
// 10) and 400x300 at (200, 100) span -20..600 by 10..400, giving x 0, y 10, width 600, height 390
// on a large enough screen. No windows give an all-zero area; windows wholly off the screen can
// give a size of zero or less, which read refuses.
Area areaOf(Display *dpy, const std::vector<WindowInfo> &windows)
{
    Area a;
    if (windows.empty())
        return a;
    int left = windows[0].x, top = windows[0].y, right = left, bottom = top;
    for (const WindowInfo &w : windows) {
        left = std::min(left, w.x);
        top = std::min(top, w.y);
        right = std::max(right, w.x + w.width);
        bottom = std::max(bottom, w.y + w.height);
    }
    a.x = std::max(left, 0);
    a.y = std::max(top, 0);
    a.width = std::min(right, DisplayWidth(dpy, DefaultScreen(dpy))) - a.x;
    a.height = std::min(bottom, DisplayHeight(dpy, DefaultScreen(dpy))) - a.y;
    return a;
}

int clientPid(Display *dpy, Window w)
{
    XResClientIdSpec asked = {w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue *ids = nullptr;
    if (XResQueryClientIds(dpy, 1, &asked, &count, &ids) != Success)
        return 0;
    int pid = 0;
    // Takes the first usable process id; an entry that holds none yields a value that is not
    // positive and is passed over.
    for (long i = 0; i < count && pid <= 0; ++i)
        pid = static_cast<int>(XResGetClientPid(&ids[i]));
    XResClientIdsDestroy(count, ids);
    return pid > 0 ? pid : 0;
}

Result<Picture> read(Display *dpy, Window w, int x, int y, int width, int height)
{
    // Checked before the casts below, which would turn a negative size into a huge unsigned one.
    if (width <= 0 || height <= 0)
        return common::fail("nothing to read: " + std::to_string(width) + " x " + std::to_string(height));
    const int before = errors;
    // The server refuses a window that is not viewable or a rectangle reaching outside it. The
    // refusal arrives through countError, so the count tells it apart from a plain null.
    XImage *img =
        XGetImage(dpy, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (img == nullptr || errors != before) {
        if (img != nullptr)
            XDestroyImage(img);
        return common::fail(errors != before ? takeErrors() : "the X server gave no picture");
    }
    Picture out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            const unsigned long p = XGetPixel(img, col, row);
            // Rows run from the top without padding, three bytes to a pixel: in a picture 10 wide,
            // row 1, column 2 starts at byte (10 + 2) * 3 = 36. Widening first keeps the product
            // from overflowing an int.
            unsigned char *d = &out.rgb[(static_cast<std::size_t>(row) * width + col) * 3];
            d[0] = channel(p, img->red_mask);
            d[1] = channel(p, img->green_mask);
            d[2] = channel(p, img->blue_mask);
        }
    }
    XDestroyImage(img);
    return out;
}

// Uses the size recorded in w, so a window that has shrunk since may be refused; windowInfo gives
// a current one.
Result<Picture> read(Display *dpy, const WindowInfo &w)
{
    return read(dpy, w.id, 0, 0, w.width, w.height);
}

// Even a still window costs one gap, as it takes two reads to agree. The time is checked only
// before each pause, so the call can run past `until` by a gap and a read.
bool readSettled(Display *dpy, const WindowInfo &w, Picture &out, Deadline until)
{
    Result<Picture> last = read(dpy, w);
    while (!until.passed()) {
        common::sleepMs(settleGapMs);
        Result<Picture> next = read(dpy, w);
        // A failed read matches nothing, so two good reads in a row are needed after it.
        if (next && last && next.value() == last.value()) {
            out = std::move(next).value();
            return true;
        }
        last = std::move(next);
    }
    // If the last read failed, out keeps what the caller had in it.
    if (last)
        out = std::move(last).value();
    return false;
}

void raise(Display *dpy, const WindowInfo &w)
{
    // Stacking is among siblings: raising a client inside its frame would not lift it above other
    // top-level windows.
    XRaiseWindow(dpy, w.frame != 0 ? w.frame : w.id);
    XSync(dpy, False);
}

namespace {

// The top-level windows stacked above a window, with the window's own attributes; false if it is not
// a top-level window (any more).
bool above(Display *dpy, const WindowInfo &w, XWindowAttributes &mine, std::vector<XWindowAttributes> &over)
{
    const Window top = w.frame != 0 ? w.frame : w.id;
    if (XGetWindowAttributes(dpy, top, &mine) == 0)
        return false;
    // The root's children come bottom to top: those after the window are above it.
    const std::vector<Window> stack = childrenOf(dpy, DefaultRootWindow(dpy));
    const auto at = std::find(stack.begin(), stack.end(), top);
    if (at == stack.end())
        return false;
    for (auto a = at + 1; a != stack.end(); ++a) {
        XWindowAttributes attr;
        // Windows that are unmapped, gone by now or InputOnly hide no pixels, so they do not count
        // as lying over this one.
        if (XGetWindowAttributes(dpy, *a, &attr) != 0 && attr.map_state == IsViewable && attr.c_class != InputOnly)
            over.push_back(attr);
    }
    return true;
}

// The position is the outer corner and the width leaves out the borders, so both are added: x 10,
// width 100, border 2 gives 114, the first column past the window.
int outerRight(const XWindowAttributes &a)
{
    return a.x + a.width + 2 * a.border_width;
}

int outerBottom(const XWindowAttributes &a)
{
    return a.y + a.height + 2 * a.border_width;
}

}  // namespace

// Edges that merely touch do not overlap: a window starting at x 100 is clear of one whose outer
// right is 100. A window that is gone gives false here and in coveredWhole, so neither is the
// other's opposite.
bool onTop(Display *dpy, const WindowInfo &w)
{
    XWindowAttributes mine;
    std::vector<XWindowAttributes> over;
    if (!above(dpy, w, mine, over))
        return false;
    for (const XWindowAttributes &a : over)
        if (a.x < outerRight(mine) && outerRight(a) > mine.x && a.y < outerBottom(mine) && outerBottom(a) > mine.y)
            return false;
    return true;
}

// For a 100x100 window at (0, 0) with margin 10 and its left 50 columns covered, xs is {10, 50}
// and ys {10, 100}. (10, 10) is covered, (50, 10) is not and is returned.
std::optional<Point> uncoveredPoint(const Area &window, const std::vector<Area> &over, int margin)
{
    const int left = window.x + margin, top = window.y + margin, right = window.x + window.width - margin,
              bottom = window.y + window.height - margin;
    // The top left corner of any uncovered part lies on the window's own inner edge or on the right
    // (bottom) edge of an area over it: those are the only places to try.
    std::vector<int> xs = {left}, ys = {top};
    xs.reserve(over.size() + 1);
    ys.reserve(over.size() + 1);
    for (const Area &a : over) {
        xs.push_back(a.x + a.width);
        ys.push_back(a.y + a.height);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (const int y : ys) {
        for (const int x : xs) {
            // Edges of other areas may fall outside the inner part. When the margins leave no
            // inner part at all, every candidate is skipped and the result is empty.
            if (x < left || x >= right || y < top || y >= bottom)
                continue;
            const bool covered = std::any_of(over.begin(), over.end(), [&](const Area &a) {
                return x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
            });
            if (!covered)
                return Point{x, y};
        }
    }
    return std::nullopt;
}

std::optional<Point> uncoveredPoint(Display *dpy, const WindowInfo &w, int margin)
{
    XWindowAttributes mine;
    std::vector<XWindowAttributes> overAttributes;
    if (!above(dpy, w, mine, overAttributes))
        return std::nullopt;
    std::vector<Area> over;
    over.reserve(overAttributes.size());
    for (const XWindowAttributes &a : overAttributes)
        over.push_back({a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width});
    // The area is the client's own, not the frame's, so the point does not land on a title bar. It
    // comes from w as recorded, whereas the stacking was just queried.
    return uncoveredPoint({w.x, w.y, w.width, w.height}, over, margin);
}

bool coveredWhole(Display *dpy, const WindowInfo &w)
{
    XWindowAttributes mine;
    std::vector<XWindowAttributes> over;
    if (!above(dpy, w, mine, over))
        return false;
    // One window has to cover it alone, and equal edges are enough; two windows covering half each
    // do not count.
    for (const XWindowAttributes &a : over)
        if (a.x <= mine.x && outerRight(a) >= outerRight(mine) && a.y <= mine.y && outerBottom(a) >= outerBottom(mine))
            return true;
    return false;
}

}  // namespace xscreen
