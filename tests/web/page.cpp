// SPDX-License-Identifier: MIT
// The page in a browser; see page.h.
#include "page.h"

#include "paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <signal.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace web {

using common::fail;

// Runs argv as a child whose input and output are two pipes, while its error output stays with
// process_, where errors() finds it. Whatever ran before is stopped first, so one Talker can be
// started again. On failure the pipe ends opened here are closed, and in_ and out_ keep the -1
// that stop() gave them.
Outcome Talker::start(const std::vector<std::string> &argv)
{
    stop();
    int toChild[2], fromChild[2];
    // In both pipes index 0 is the reading end and index 1 the writing end. O_CLOEXEC keeps the
    // ends held here from leaking into spawned programs: a stray copy of toChild[1] would hold the
    // child's input open after stop() closes in_, and the child would never see it end.
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    process::Spawn s;
    s.argv = argv;
    s.stdio[0] = {process::Stdio::file, toChild[0]};
    s.stdio[1] = {process::Stdio::file, fromChild[1]};
    s.stdio[2] = {process::Stdio::kept};
    Outcome started = process_.start(s);
    // The child's ends are of no use here once the spawn was tried, whether it worked or not. With
    // fromChild[1] still open on this side, read() in line() would not report the end of the
    // output after the child is gone.
    close(toChild[0]);
    close(fromChild[1]);
    if (!started) {
        close(toChild[1]);
        close(fromChild[0]);
        return started;
    }
    in_ = toChild[1];
    out_ = fromChild[0];
    // Text left from an earlier child would otherwise be handed out as the new child's first line.
    buffered_.clear();
    return {};
}

// Hands out the child's next line without its newline, waiting up to timeoutMs. One read may bring
// several lines or a part of one, so the bytes gather in buffered_: after "ready x\nok\n" arrives
// at once, this call returns "ready x" and the next returns "ok" without reading the pipe.
Result<std::string> Talker::line(int timeoutMs)
{
    // The deadline is set once, before the loop, so a child that sends its line in small pieces
    // does not extend the wait.
    const common::Deadline until = common::Deadline::afterMs(timeoutMs);
    for (;;) {
        // The buffer is searched before out_ is looked at, so a whole line that has already
        // arrived is still returned after the pipe is closed.
        const std::size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string l = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return l;
        }
        if (out_ < 0)
            return fail("it is not running");
        pollfd p = {out_, POLLIN, 0};
        const int ready = process::pollUntil(&p, 1, until);
        if (ready < 0)
            return fail(std::string("cannot wait for it: ") + std::strerror(errno));
        if (ready == 0)
            return fail("it said nothing within " + std::to_string(timeoutMs / 1000) + " s; its errors: " + errors());
        char chunk[65536];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes mean the child closed its output. Its exit is waited for so that the message
        // can tell how it ended; the status is left out if that wait fails. An unfinished line in
        // buffered_ is not returned.
        if (n <= 0) {
            const Result<int> status = process_.waitExit(common::timeouts::end());
            return fail(std::string("it ended") + (status ? " " + process::howEnded(status.value()) : "") +
                        "; its errors: " + errors());
        }
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
}

// Writes the line and its newline, which marks the end of the request. A pipe may take just part
// of the text, so the loop goes on from the bytes already written, and a write interrupted by a
// signal is tried again.
Outcome Talker::send(const std::string &line)
{
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(in_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail("cannot write to it: " + std::string(std::strerror(errno)));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Closing the input comes first, as that is what asks the child to end; the wait after it would
// otherwise run its full length for a child that reads until its input ends. The output is closed
// last, so a child still writing as it ends does not meet a broken pipe.
void Talker::stop()
{
    if (in_ >= 0)
        close(in_);
    // Set to -1 so that a second stop() does not close the same number again, which the system may
    // have given to another file by then.
    in_ = -1;
    // A child asked to end (its input closed) ends by itself; one that does not is ended.
    if (process_.started() && !process_.wait(common::Deadline::afterMs(common::timeouts::end())))
        process_.end(2000);
    process_.reset();
    if (out_ >= 0)
        close(out_);
    out_ = -1;
}

// Ends the child at once instead of waiting for it to notice its closed input; stop() then closes
// the pipes and resets process_.
void Talker::end()
{
    process_.end(2000);
    stop();
}

std::string Talker::errors() const
{
    std::string e = process_.err();
    // Chromium's complaints about the machine's missing D-Bus say nothing of the test.
    std::istringstream lines(e);
    std::string kept, l;
    while (std::getline(lines, l))
        if (l.find("dbus") == std::string::npos && l.find("D-Bus") == std::string::npos)
            kept += l + "\n";
    // The newest text is at the end, so that is the part kept: of 5000 characters the first 1000
    // go, and the result may begin in the middle of a line.
    return kept.size() > 4000 ? kept.substr(kept.size() - 4000) : kept;
}

Outcome Server::start(const std::string &site)
{
    Outcome o = child_.start({NODE_PATH_, SERVE_SCRIPT, site, "0"});
    if (!o)
        return fail("cannot start the page's server: " + o.error());
    // Its one line, once it listens, is the address.
    Result<std::string> said = child_.line(common::timeouts::window());
    if (!said)
        return fail("the page's server did not start: " + said.error());
    // rfind with position 0 can match just at the start of the text, so it tests for a prefix. The
    // answers of browser.mjs are told apart in the same way.
    if (said->rfind("http://127.0.0.1:", 0) != 0)
        return fail("the page's server said \"" + said.value() + "\", not its address");
    url_ = said.value();
    return {};
}

// Success here does not mean the programs run. "ready " sets started_ and the renderer;
// "noprograms " also returns success, but leaves started_ false and puts the reason in refusal_,
// so a caller has to look at both. "nobrowser " and unknown lines are failures. The child is left
// running in these cases until stop().
Outcome Browser::start(const Renderer &r, const std::string &url, const std::string &profile)
{
    started_ = false;
    Outcome o = child_.start({NODE_PATH_, BROWSER_SCRIPT, CHROMIUM_PATH, r.angle, profile, url});
    if (!o)
        return fail("cannot start browser.mjs: " + o.error());
    // Chromium's start and the page's first load take a few seconds, more on a busy machine.
    Result<std::string> said = child_.line(common::timeouts::browser());
    if (!said)
        return fail("the browser did not open the page: " + said.error());
    if (said->rfind("ready ", 0) == 0) {
        started_ = true;
        // 6 is the length of "ready " with its space, so "ready abc" leaves "abc"; the 11 and 10
        // below are the lengths of their own prefixes.
        renderer_ = said->substr(6);
        return {};
    }
    if (said->rfind("noprograms ", 0) == 0) {
        refusal_ = said->substr(11);
        return {};
    }
    if (said->rfind("nobrowser ", 0) == 0)
        return fail(said->substr(10));
    return fail("the browser said \"" + said.value() + "\"; its errors: " + child_.errors());
}

// No answer to "quit" is read, and a failed send does not matter, since stopping the child closes
// its input and ends it if it stays.
void Browser::stop()
{
    if (child_.running())
        (void)child_.send("quit");
    child_.stop();
}

// Sends one command and reads one line back, which must begin with `answer`; the rest is returned.
// Asked "windows p", a reply "windows 4" gives "4". Commands and replies are paired by their order
// alone, so a command must be answered by exactly one line, or later calls would read the wrong
// reply.
Result<std::string> Browser::ask(const std::string &command, const std::string &answer, int timeoutMs)
{
    Outcome sent = child_.send(command);
    if (!sent)
        return fail("browser.mjs: " + sent.error());
    Result<std::string> said = child_.line(timeoutMs);
    if (!said)
        return fail("browser.mjs, asked \"" + command + "\": " + said.error());
    if (said->rfind(answer, 0) != 0)
        return fail("browser.mjs, asked \"" + command + "\", said: " + said->substr(0, 2000));
    return said->substr(answer.size());
}

Result<int> Browser::windows(const std::string &program)
{
    Result<std::string> n = ask("windows " + program, "windows ");
    if (!n)
        return fail(n.error());
    return std::stoi(n.value());
}

Result<Browser::Canvas> Browser::canvas(const std::string &program, int window)
{
    Result<std::string> said = ask("window " + program + " " + std::to_string(window), "window ");
    if (!said)
        return fail(said.error());
    Canvas c;
    std::istringstream words(said.value());
    words >> c.width >> c.height >> c.shownWidth >> c.shownHeight >> c.tabIndex;
    // The caption comes last and may hold spaces, so it is the rest of the line, not one word;
    // std::ws drops the space after the tab index.
    std::getline(words >> std::ws, c.caption);
    return c;
}

namespace {

// Base64 as the browser's btoa writes it.
bool fromBase64(const std::string &text, std::vector<unsigned char> &bytes)
{
    // Each digit adds six bits to value, and a byte is taken off the top as soon as eight are
    // there. For "TW", 19 and 22 make 1238 in 12 bits; shifted right by 4 that is 77, the letter
    // M, and 4 bits wait for the next digit. Bytes are appended, so callers pass an empty vector.
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        // Padding ends the data, and the bits still waiting are dropped: "TQ==" gives 12 bits, one
        // byte and 4 left over.
        if (c == '=')
            break;
        const std::size_t d = digits.find(c);
        if (d == std::string::npos)
            return false;
        // Old bits are never cleared from value: they shift out of the unsigned at the top, and
        // the mask below keeps them out of the byte.
        value = (value << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<unsigned char>((value >> bits) & 0xff));
        }
    }
    return true;
}

}  // namespace

Result<model::Picture> Browser::read(const std::string &program, int window)
{
    Result<std::string> said = ask("read " + program + " " + std::to_string(window), "picture ");
    if (!said)
        return fail(said.error());
    std::istringstream words(said.value());
    model::Picture p;
    std::string data;
    words >> p.width >> p.height >> data;
    // The sides are checked before they are multiplied, so no negative number reaches the cast. At
    // three bytes a pixel, a 2 x 2 picture must decode to exactly 12 bytes.
    if (!words || p.width <= 0 || p.height <= 0 || !fromBase64(data, p.rgb) ||
        p.rgb.size() != static_cast<std::size_t>(p.width) * p.height * 3)
        return fail("browser.mjs gave no picture of " + program + "'s window " + std::to_string(window));
    return p;
}

Result<WindowState> Browser::state(const std::string &program, int window)
{
    Result<std::string> said = ask("state " + program + " " + std::to_string(window), "state ");
    if (!said)
        return fail(said.error());
    WindowState s;
    std::istringstream(said.value()) >> s.draws >> s.keys;
    return s;
}

Outcome Browser::click(const std::string &program, int window)
{
    return ask("click " + program + " " + std::to_string(window), "ok").outcome();
}

Outcome Browser::focus(const std::string &program, int window)
{
    return ask("focus " + program + " " + std::to_string(window), "ok").outcome();
}

Outcome Browser::keys(const std::string &key, int count, int taken)
{
    // A negative `taken` means that all the keys are expected to be taken: a count of 5 with -1
    // sends "5 5".
    return ask("keys " + key + " " + std::to_string(count) + " " + std::to_string(taken < 0 ? count : taken), "ok",
               60000)
        .outcome();
}

Result<Figures> Browser::figures(const std::string &program, int window)
{
    Result<std::string> said = ask("figures " + program + " " + std::to_string(window), "figures ");
    if (!said)
        return fail(said.error());
    Figures f;
    // The distance ends at the first space and the rows follow, parted by '|' and their cells by
    // tabs, so cells may hold spaces. With no space at all the whole answer is the distance and
    // there are no rows.
    const std::size_t space = said->find(' ');
    f.distance = std::stod(said->substr(0, space));
    std::istringstream rows(space == std::string::npos ? "" : said->substr(space + 1));
    std::string row;
    while (std::getline(rows, row, '|')) {
        std::vector<std::string> cells;
        std::istringstream cellsOf(row);
        std::string cell;
        while (std::getline(cellsOf, cell, '\t'))
            cells.push_back(cell);
        f.rows.push_back(cells);
    }
    return f;
}

namespace {

// Empty parts in the middle are kept, but a separator at the end adds none: "a,,b," gives "a", ""
// and "b". Empty text gives an empty list.
std::vector<std::string> split(const std::string &text, char by)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, by))
        parts.push_back(part);
    return parts;
}

}  // namespace

Result<Plot> Browser::plot(const std::string &program, int window)
{
    Result<std::string> said = ask("plot " + program + " " + std::to_string(window), "plot ");
    if (!said)
        return fail(said.error());
    std::istringstream words(said.value());
    Plot p;
    std::string halves, points;
    words >> p.distance >> halves;
    // The points contain spaces, so the rest of the line is taken whole and split at '|' below.
    std::getline(words >> std::ws, points);
    for (const std::string &h : split(halves, ','))
        p.halfCycle.push_back(std::stod(h));
    for (const std::string &point : split(points, '|')) {
        PlotPoint q;
        std::istringstream(point) >> q.series >> q.figure >> q.bin >> q.frequency >> q.value >> q.pixels >> q.x >> q.y;
        p.points.push_back(q);
    }
    // A plot with no points makes the getline above fail, so a failed stream alone is no error:
    // "2.5 8,4" is accepted with two half cycles and an empty list of points.
    if (!words && p.halfCycle.empty())
        return fail("browser.mjs gave no plot of " + program + "'s window " + std::to_string(window));
    return p;
}

Result<Magnifier> Browser::point(const std::string &program, int window, int x, int y)
{
    Result<std::string> said =
        ask("point " + program + " " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y),
            "magnifier ");
    if (!said)
        return fail(said.error());
    std::istringstream words(said.value());
    Magnifier m;
    std::string outside, data;
    words >> m.x >> m.y >> m.picture.width >> m.picture.height >> m.shownWidth >> m.shownHeight >> m.zoom >> m.radius >>
        outside >> data;
    const std::vector<std::string> rgb = split(outside, ',');
    // The count of colour parts is checked here because the loop below reads rgb[0] to rgb[2]
    // without looking.
    if (!words || rgb.size() != 3 || !fromBase64(data, m.picture.rgb) ||
        m.picture.rgb.size() != static_cast<std::size_t>(m.picture.width) * m.picture.height * 3)
        return fail("browser.mjs gave no magnifier: " + said->substr(0, 200));
    for (std::size_t c = 0; c < 3; ++c)
        m.outside[c] = static_cast<unsigned char>(std::stoi(rgb[c]));
    return m;
}

Outcome Browser::shot(const std::string &selector, const std::string &file)
{
    return ask("shot " + selector + " " + file, "ok").outcome();
}

Result<Walked> Browser::walk(const std::string &program, int window, int stopAfter)
{
    // The whole walk, a draw and the figures of it a step: longer than a batch of keys.
    Result<std::string> said = ask("walk " + program + " " + std::to_string(window) +
                                       (stopAfter >= 0 ? " " + std::to_string(stopAfter) : std::string()),
                                   "walk ", 2 * common::timeouts::start());
    if (!said)
        return fail(said.error());
    std::istringstream words(said.value());
    Walked w;
    std::string seen;
    words >> w.state >> w.away >> w.back >> seen;
    for (const std::string &d : split(seen, ','))
        w.distances.push_back(std::stof(d));
    // The state is the first word of the answer, so it is empty just when nothing could be read.
    if (w.state.empty())
        return fail("browser.mjs gave no walk: " + said.value());
    return w;
}

Result<std::vector<std::string>> Browser::download(const std::string &format, const std::string &folder)
{
    Result<std::string> said = ask("download " + format + " " + folder, "download ");
    if (!said)
        return fail(said.error());
    return split(said.value(), '|');
}

namespace {

// Shared by the bench calls; empty text gives an empty list.
std::vector<double> numbers(const std::string &text)
{
    std::vector<double> v;
    for (const std::string &n : split(text, ','))
        v.push_back(std::stod(n));
    return v;
}

}  // namespace

Result<std::pair<std::vector<double>, std::vector<double>>> Browser::benchKeys(const std::string &program, int window,
                                                                               int runs)
{
    Result<std::string> said = ask("bench " + program + " " + std::to_string(window) + " " + std::to_string(runs),
                                   "bench ", common::timeouts::start());
    if (!said)
        return fail(said.error());
    std::istringstream words(said.value());
    std::string whole, draws;
    // The two lists are parted by a space and the numbers within them by commas, so each list is
    // read as one word.
    words >> whole >> draws;
    return std::make_pair(numbers(whole), numbers(draws));
}

Result<std::vector<double>> Browser::benchSwitch(const std::string &program, int window, int runs)
{
    Result<std::string> said = ask("benchswitch " + program + " " + std::to_string(window) + " " + std::to_string(runs),
                                   "benchswitch ", common::timeouts::start());
    if (!said)
        return fail(said.error());
    return numbers(said.value());
}

Result<std::vector<double>> Browser::benchStart(int runs)
{
    Result<std::string> said = ask("start " + std::to_string(runs), "start ", 2 * common::timeouts::start());
    if (!said)
        return fail(said.error());
    return numbers(said.value());
}

Result<std::pair<long, long>> Browser::scroll()
{
    Result<std::string> said = ask("scroll", "scroll ");
    if (!said)
        return fail(said.error());
    std::pair<long, long> at;
    std::istringstream(said.value()) >> at.first >> at.second;
    return at;
}

Result<std::string> Browser::message()
{
    return ask("message", "message ");
}

// The page names its renderer again after loading, so renderer_ is replaced; if the reload fails,
// the earlier name stays.
Outcome Browser::reload()
{
    Result<std::string> said = ask("reload", "ready ", common::timeouts::start());
    if (said)
        renderer_ = said.value();
    return said.outcome();
}

Outcome Browser::open(const std::string &hash, bool noAnisotropy)
{
    // "-" stands for an empty hash, so that "noaniso" keeps its place as the third word: an empty
    // hash with noAnisotropy sends "open - noaniso".
    Result<std::string> said =
        ask("open " + (hash.empty() ? std::string("-") : hash) + (noAnisotropy ? " noaniso" : ""), "ready ",
            common::timeouts::start());
    if (said)
        renderer_ = said.value();
    return said.outcome();
}

Result<std::string> Browser::address()
{
    Result<std::string> said = ask("address", "address ");
    if (!said)
        return said;
    // The same "-" read back: it stands for an empty address, since the reply needs a word after
    // its prefix.
    return said.value() == "-" ? std::string() : said.value();
}

Result<std::string> Browser::ignored()
{
    return ask("ignored", "ignored ");
}

Result<Browser::Switches> Browser::switches(const std::string &program, int window)
{
    Result<std::string> said = ask("switches " + program + " " + std::to_string(window), "switches ");
    if (!said)
        return fail(said.error());
    Switches s;
    std::string levels, changed, off;
    std::istringstream words(said.value());
    words >> s.minFilter >> s.magFilter >> s.bias >> s.anisotropy >> levels >> s.steps >> changed >> s.mostAnisotropy >>
        off;
    // Nine words are expected, and one that is missing or is no number where a number belongs
    // fails the stream.
    if (!words)
        return fail("browser.mjs gave no switches of " + program + "'s window " + std::to_string(window) + ": " +
                    said.value());
    // Each of these flags is true for one exact word; other words count as false.
    s.levels = levels == "on";
    s.changed = changed == "yes";
    s.anisotropyOff = off == "disabled";
    return s;
}

Outcome Browser::set(const std::string &program, int window, const std::string &which, const std::string &value)
{
    return ask("set " + program + " " + std::to_string(window) + " " + which + " " + value, "ok").outcome();
}

Outcome Browser::press(const std::string &program, int window, const std::string &which, const std::string &key,
                       int count)
{
    return ask("press " + program + " " + std::to_string(window) + " " + which + " " + key + " " +
                   std::to_string(count),
               "ok", 60000)
        .outcome();
}

Outcome Browser::viewport(int width, int height)
{
    return ask("viewport " + std::to_string(width) + " " + std::to_string(height), "ok").outcome();
}

Result<std::pair<int, int>> Browser::place(const std::string &program, int window)
{
    Result<std::string> said = ask("place " + program + " " + std::to_string(window), "place ");
    if (!said)
        return fail(said.error());
    std::pair<int, int> at;
    std::istringstream(said.value()) >> at.first >> at.second;
    return at;
}

// Brings up the interface "lo" if it is down. The datagram socket carries no traffic; it is there
// because ioctl needs a socket to reach the interface flags.
Outcome loopbackUp()
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return fail(std::string("no socket to bring the loopback up with: ") + std::strerror(errno));
    ifreq r{};
    // One byte less than the field is copied into the zeroed struct, so the name stays terminated.
    std::strncpy(r.ifr_name, "lo", sizeof r.ifr_name - 1);
    bool up = ioctl(s, SIOCGIFFLAGS, &r) == 0;
    // Setting flags needs a privilege that reading them does not, so an interface that is already
    // up is left alone. The new value is built on the flags just read, which keeps the others as
    // they were.
    if (up && (r.ifr_flags & IFF_UP) == 0) {
        r.ifr_flags = static_cast<short>(r.ifr_flags | IFF_UP);
        up = ioctl(s, SIOCSIFFLAGS, &r) == 0;
    }
    // Saved before close(), which may overwrite errno and with it the reason reported below.
    const int e = errno;
    close(s);
    if (!up)
        return fail(std::string("cannot bring the loopback up: ") + std::strerror(e));
    return {};
}

}  // namespace web
