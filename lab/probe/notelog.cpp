// SPDX-License-Identifier: MIT
// The probe's notes, parsed and queried; see notelog.h.
#include "notelog.h"

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace probe {

namespace {

// How many numbers follow the four common fields, by kind.
int fieldsOf(Kind k)
{
    // The largest count here, 5 for put, is also the size of the array parse reads into, so a kind
    // with more numbers needs both changed. Text kinds never get this far, since parse takes their
    // branch first.
    switch (k) {
    case Kind::reshape:
        return 2;
    case Kind::specialBegin:
    case Kind::special:
        return 1;
    case Kind::put:
        return 5;
    default:
        return 0;
    }
}

}  // namespace

bool parse(const std::string &line, Note &out)
{
    // The note is built in a local and moved to `out` only at the end, so a rejected line leaves
    // the caller's note untouched.
    std::istringstream in(line);
    std::string name;
    Note n;
    if (!(in >> name >> n.drawable >> n.start >> n.end))
        return false;
    int kind = 0;
    while (kind < kinds && name != names[kind])
        ++kind;
    if (kind == kinds)
        return false;
    // The index found in `names` is used as the Kind itself, so the table must keep the enum's
    // order; the static_assert beside it checks only the length.
    n.kind = static_cast<Kind>(kind);
    if (textual(n.kind)) {
        // The read is not tested, so a window with an empty title still gives a note, with empty
        // text. Spaces that lead a title are lost here.
        std::getline(in >> std::ws, n.text);
    } else {
        int v[5] = {0, 0, 0, 0, 0};
        const int count = fieldsOf(n.kind);
        for (int i = 0; i < count; ++i)
            if (!(in >> v[i]))
                return false;
        // Anything left after the expected numbers rejects the line: a reshape ending in "300 200
        // 7" is no note.
        std::string rest;
        if (in >> rest)
            return false;
        if (n.kind == Kind::reshape) {
            n.width = v[0];
            n.height = v[1];
        } else if (n.kind == Kind::put) {
            n.x = v[0];
            n.y = v[1];
            n.width = v[2];
            n.height = v[3];
            if (v[4] != 0 && v[4] != 1)
                return false;
            n.presenter = v[4] == 1;
        } else if (count == 1) {
            n.key = v[0];
        }
    }
    out = std::move(n);
    return true;
}

void NoteLog::take(const std::string &line)
{
    Note n;
    if (parse(line, n))
        notes_.push_back(std::move(n));
}

void NotePipe::open(int fd)
{
    // Closing first releases the earlier descriptor and drops its unfinished line, which would
    // otherwise be joined to the first bytes of the new pipe.
    close();
    fd_ = fd;
}

void NotePipe::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    ended_ = false;
    pending_.clear();
}

bool NotePipe::read(NoteLog &log)
{
    if (fd_ < 0 || ended_)
        return false;
    const std::size_t before = log.size();
    char buf[65536];
    // Reads until the pipe is empty or at its end, so the descriptor must be non-blocking: a
    // blocking one would hold the caller here until every writer had gone.
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Every writer has gone: the program and whatever it started.
            ended_ = n == 0;
            break;
        }
        // A read may stop in the middle of a line, so the tail waits here for its line break.
        // Taken early, "glFlush 5 10 2" would parse as a whole note ending at 2, though the next
        // read brings "0" and the end is 20.
        pending_.append(buf, static_cast<std::size_t>(n));
        std::size_t start = 0, nl;
        while ((nl = pending_.find('\n', start)) != std::string::npos) {
            log.take(pending_.substr(start, nl - start));
            start = nl + 1;
        }
        pending_.erase(0, start);
    }
    // Compares counts of notes, so a batch of nothing but malformed lines returns false.
    return log.size() != before;
}

int NoteLog::draws(unsigned long window) const
{
    return static_cast<int>(std::count_if(
        notes_.begin(), notes_.end(), [&](const Note &n) { return n.kind == Kind::glFlush && n.drawable == window; }));
}

bool NoteLog::displayedSince(unsigned long window, std::size_t mark) const
{
    return first(Kind::display, window, mark) != nullptr;
}

bool NoteLog::displayedForSentExpose(unsigned long window, std::size_t mark) const
{
    // The pointer's distance from the start of the log is the Expose's index. With the Expose at
    // note 6, the search for a display starts at 7.
    const Note *exposed = first(Kind::exposed, window, mark);
    return exposed != nullptr &&
           first(Kind::display, window, static_cast<std::size_t>(exposed - notes_.data()) + 1) != nullptr;
}

KeyResult NoteLog::keysSince(std::size_t mark) const
{
    // The notes specialBegin, glFlush, glFlush, special, both draws in window 7, give specials 1,
    // draws 2 and drawsIn[7] 2. If `mark` falls after the specialBegin, the key still counts but
    // its draws do not.
    KeyResult r;
    bool inKey = false;
    for (std::size_t i = mark; i < notes_.size(); ++i) {
        const Note &n = notes_[i];
        if (n.kind == Kind::specialBegin) {
            inKey = true;
        } else if (n.kind == Kind::special) {
            inKey = false;
            ++r.specials;
        } else if (n.kind == Kind::glFlush && inKey) {
            ++r.draws;
            ++r.drawsIn[n.drawable];
        }
    }
    return r;
}

bool NoteLog::reshapedSince(unsigned long window, std::size_t mark, int width, int height) const
{
    for (std::size_t i = mark; i < notes_.size(); ++i) {
        const Note &n = notes_[i];
        if (n.kind == Kind::reshape && n.drawable == window && n.width == width && n.height == height)
            return true;
    }
    return false;
}

const Note *NoteLog::lastReshape(unsigned long window) const
{
    // Like every note pointer handed out by the log, the result holds only until the next take or
    // clear, as the vector may move its notes.
    for (auto n = notes_.rbegin(); n != notes_.rend(); ++n)
        if (n->kind == Kind::reshape && n->drawable == window)
            return &*n;
    return nullptr;
}

Shown NoteLog::shown(unsigned long window, int width, int height) const
{
    Shown s;
    const Note *draw = nullptr;
    int draws = 0;
    for (const Note &n : notes_)
        if (n.kind == Kind::glFlush && n.drawable == window) {
            draw = &n;
            ++draws;
        }
    if (draw == nullptr)
        return s;
    s.drawn = true;
    std::vector<const Note *> puts;
    for (const Note &n : notes_)
        if (n.kind == Kind::put && n.drawable == window)
            puts.push_back(&n);
    // The pieces of the last draw's picture put so far.
    std::vector<const Note *> pieces;
    if (anyPresenterPut()) {
        // The draw's picture is the n-th, n the window's draws, each picture's pieces put from the top
        // down: a piece that starts no lower than the one before begins the next picture. A driver
        // that put more pictures than the window drew has put its last draw's again.
        std::stable_sort(puts.begin(), puts.end(), [](const Note *a, const Note *b) { return a->start < b->start; });
        // Numbers each put with its picture, from 1: puts at y 0, 100, 0, 100 belong to pictures
        // 1, 1, 2, 2.
        std::vector<int> pictureOf;
        int pictures = 0;
        for (std::size_t i = 0; i < puts.size(); ++i) {
            if (i == 0 || puts[i]->y <= puts[i - 1]->y)
                ++pictures;
            pictureOf.push_back(pictures);
        }
        // With 3 draws and 2 pictures, picture 3 is wanted, no put matches, and the last draw
        // counts as not yet put. With 2 draws and 3 pictures, the third is taken.
        const int wanted = std::max(draws, pictures);
        for (std::size_t i = 0; i < puts.size(); ++i)
            if (pictureOf[i] == wanted)
                pieces.push_back(puts[i]);
    } else {
        // Put inside glFlush, so noted before the flush: the puts that began after the draw began.
        for (const Note *n : puts)
            if (n->start >= draw->start)
                pieces.push_back(n);
    }
    // Each piece covers whole rows across the window or not; the rows they cover, merged, must span it.
    std::vector<std::pair<int, int>> rows;
    // A piece narrower than the window adds no rows, but it still sets `put`, so showing can
    // answer partly.
    for (const Note *n : pieces)
        if (n->x <= 0 && n->x + n->width >= width)
            rows.emplace_back(std::max(n->y, 0), n->y + n->height);
    // Sorting lets one pass find a gap. In a window 300 high, rows 0-100, 100-200 and 200-300
    // reach 300; without the middle piece, 200 lies beyond the 100 reached and the result stays at
    // 100.
    std::sort(rows.begin(), rows.end());
    int reached = 0;
    for (const auto &r : rows)
        if (r.first <= reached)
            reached = std::max(reached, r.second);
    s.put = !pieces.empty();
    s.covered = s.put && reached >= height;
    return s;
}

Showing showing(const NoteLog &log, const WindowNow &w, long long nowNs)
{
    const Shown s = log.shown(w.id, w.width, w.height);
    if (s.covered)
        return Showing::lastDraw;
    const long long unseenFrom = showingChangesAtNs(log);
    // The wait runs from the program's first draw in any window, but this window must have drawn
    // itself to count as shown.
    if (unseenFrom >= 0 && s.drawn && nowNs > unseenFrom)
        return Showing::lastDraw;
    // An empty std::function throws when called, so it is tested first. Coming after both lastDraw
    // answers, the costly question is asked only when they fail.
    if (w.coveredWhole && w.coveredWhole())
        return Showing::covered;
    return s.put ? Showing::partly : Showing::notYet;
}

long long showingChangesAtNs(const NoteLog &log)
{
    // No window is given, so the first draw anywhere counts. One that ended at 5000000000 gives
    // 7000000000, and a single put in any window turns the answer to -1.
    const Note *firstDraw = log.first(Kind::glFlush);
    if (firstDraw == nullptr || log.anyPut())
        return -1;
    return firstDraw->end + unseenPutsNs;
}

bool NoteLog::anyPut() const
{
    return first(Kind::put) != nullptr;
}

bool NoteLog::anyPresenterPut() const
{
    return std::any_of(notes_.begin(), notes_.end(), [](const Note &n) { return n.kind == Kind::put && n.presenter; });
}

std::vector<unsigned long> NoteLog::windowsMade() const
{
    std::vector<unsigned long> ws;
    for (const Note &n : notes_)
        if (n.kind == Kind::glutCreateWindow && n.drawable != 0)
            ws.push_back(n.drawable);
    return ws;
}

const Note *NoteLog::first(Kind kind, unsigned long window, std::size_t mark) const
{
    // A mark at or past the end of the log simply finds nothing, so a caller may use size() as a
    // mark before any new note arrives.
    for (std::size_t i = mark; i < notes_.size(); ++i)
        if (notes_[i].kind == kind && (window == 0 || notes_[i].drawable == window))
            return &notes_[i];
    return nullptr;
}

long long NoteLog::timeIn(Kind kind) const
{
    // Calls nest, so sums of different kinds may overlap: a glFlush made inside the display
    // callback is counted under both.
    long long t = 0;
    for (const Note &n : notes_)
        if (n.kind == kind)
            t += n.end - n.start;
    return t;
}

std::string NoteLog::titleOf(unsigned long window) const
{
    for (const Note &n : notes_)
        if (n.kind == Kind::glutCreateWindow && n.drawable == window)
            return n.text;
    return "";
}

std::string NoteLog::renderer() const
{
    const Note *n = first(Kind::renderer);
    // The probe writes this note once the first display callback has returned, so until then the
    // answer is empty.
    return n != nullptr ? n->text : "";
}

}  // namespace probe
