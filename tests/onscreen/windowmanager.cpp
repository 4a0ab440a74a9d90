// SPDX-License-Identifier: MIT
// Window managers for the tests; see windowmanager.h.
#include "windowmanager.h"

#include "paths.h"

#include <X11/Xatom.h>

#include <fstream>

namespace {

// Every new window maximized (or only the one of that title), whatever it asks for.
std::string maximizingRules(const std::string &only)
{
    // An empty title gives the wildcard class="*", which fits every window; a title such as plane
    // gives title="plane" and the rule covers that window alone. The title enters the XML
    // unescaped, so it must hold no quote, ampersand or angle bracket.
    const std::string match = only.empty() ? "class=\"*\"" : "title=\"" + only + "\"";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
           "  <applications>\n"
           "    <application " +
           match +
           ">\n"
           "      <maximized>true</maximized>\n"
           "    </application>\n"
           "  </applications>\n"
           "</openbox_config>\n";
}

// i3 with no bar, its socket in its own folder, new windows side by side or stacked.
std::string i3Config(const std::string &home, bool stacked)
{
    // The socket path is built from the folder that start() also hands over as HOME, so two
    // managers with different folders never share a socket.
    return "# i3 config file (v4)\n"
           "ipc-socket " +
           home + "/ipc.sock\n" + "font pango:monospace 8\n" + "workspace_layout " +
           (stacked ? "stacking" : "default") +
           "\n"
           "default_orientation horizontal\n"
           "focus_on_window_activation focus\n";
}

bool write(const std::string &path, const std::string &text)
{
    std::ofstream f(path);
    f << text;
    // Flushing here brings a full disk to light while it can still be returned; left to the
    // destructor, that failure would be lost. A file that never opened gives false as well.
    return static_cast<bool>(f.flush());
}

}  // namespace

const char *managerName(Manager m)
{
    switch (m) {
    case Manager::none:
        return "no window manager";
    case Manager::openbox:
        return "openbox";
    case Manager::openboxMaximizing:
        return "openbox maximizing every window";
    case Manager::i3Tiling:
        return "i3 tiling";
    case Manager::i3Stacked:
        return "i3 stacking";
    }
    return "?";
}

common::Outcome WindowManager::start(const harness::Session &session, Manager m, const std::string &only)
{
    // An earlier manager ends first, so one object runs at most one at a time. With Manager::none,
    // that is the whole effect of the call.
    stop();
    if (m == Manager::none)
        return {};
    const std::string home = home_.path();
    if (home.empty())
        return common::fail("cannot make a folder for the window manager");
    process::Spawn s;
    const bool i3 = m == Manager::i3Tiling || m == Manager::i3Stacked;
    if (i3) {
        const std::string config = home + "/i3.config";
        if (!write(config, i3Config(home, m == Manager::i3Stacked)))
            return common::fail("cannot write " + config);
        s.argv = {I3_PATH, "-c", config};
    } else if (m == Manager::openboxMaximizing) {
        const std::string config = home + "/rc.xml";
        if (!write(config, maximizingRules(only)))
            return common::fail("cannot write " + config);
        s.argv = {OPENBOX_PATH, "--config-file", config};
    } else {
        s.argv = {OPENBOX_PATH};
    }
    // Its settings, caches and runtime files go into the test's own folder, not the user's.
    s.env = {"DISPLAY=" + session.displayName(),    "HOME=" + home,
             "XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache",
             "XDG_DATA_HOME=" + home + "/data",     "XDG_RUNTIME_DIR=" + home};
    // Entries 1 and 2 are standard output and standard error, kept so that log() can quote them in
    // the time-out message below.
    s.stdio[1] = {process::Stdio::logged};
    s.stdio[2] = {process::Stdio::logged};
    const common::Outcome started = manager_.start(s);
    if (!started)
        return common::fail(started.error() + (i3 ? " (apt-get install -y i3-wm)" : " (apt-get install -y openbox)"));
    // Up once it has said so on the root window, which the X server tells a client that watches
    // the root's properties.
    Display *dpy = XOpenDisplay(session.displayName().c_str());
    // A connection of its own keeps the property events selected here out of the queue of the
    // session's display.
    if (dpy == nullptr)
        return common::fail("cannot open " + session.displayName());
    const Window root = DefaultRootWindow(dpy);
    // The watch is set before the first look at the property. The other way round, a manager
    // announcing itself between the two would send no event, and the loop would sleep until the
    // deadline.
    XSelectInput(dpy, root, PropertyChangeMask);
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    auto up = [&] {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char *data = nullptr;
        // Success alone is not enough: Xlib also returns it for a property that does not exist,
        // with zero items.
        const bool said = XGetWindowProperty(dpy, root, check, 0, 1, False, AnyPropertyType, &type, &format, &items,
                                             &after, &data) == Success &&
                          items > 0;
        // Xlib can allocate a buffer even for a property of no length, so it is freed whatever the
        // answer was.
        if (data != nullptr)
            XFree(data);
        return said;
    };
    const common::Deadline until = common::Deadline::afterMs(common::timeouts::server());
    bool ready = up();
    while (!ready && !until.passed()) {
        // Events that Xlib has already read no longer make the socket readable, and the round trip
        // in up() may have read some. The poll is therefore skipped unless the queue is empty.
        pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
        if (XPending(dpy) == 0)
            process::pollUntil(&p, 1, until);
        // The content of the events does not matter: the queue is emptied, then the property is
        // asked for once.
        while (XPending(dpy) > 0) {
            XEvent e;
            XNextEvent(dpy, &e);
        }
        ready = up();
    }
    XCloseDisplay(dpy);
    if (!ready)
        return common::fail(std::string(managerName(m)) + " did not start within " +
                            std::to_string(common::timeouts::server()) + " ms: " + log());
    return {};
}

void WindowManager::stop()
{
    manager_.reset();
}

common::Outcome activate(harness::Session &session, const harness::WindowInfo &w)
{
    Display *dpy = session.display();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.id;
    e.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    // The event was zeroed, so the data fields not set here are sent as 0.
    e.xclient.data.l[0] = 2;  // asked by a pager or a task bar, as a user's click there
    e.xclient.data.l[1] = CurrentTime;
    // The request goes to the root with these two masks because a window manager listens there for
    // substructure events; sent to the window itself, it would reach the wrong client.
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
    return session
        .waitFor<harness::Done>(
            [&]() -> harness::Verdict<harness::Done> {
                // The state is read afresh on each try, since w only describes the window as it
                // was before the request.
                const harness::WindowInfo now = xscreen::windowInfo(dpy, w.id);
                if (now.id != 0 && now.mapped && xscreen::onTop(dpy, now))
                    return harness::Done{};
                return std::nullopt;
            },
            common::timeouts::window(), "window \"" + w.title + "\" to be activated")
        .outcome();
}
