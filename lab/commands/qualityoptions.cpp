// SPDX-License-Identifier: MIT
// filters-quality's command line: what it takes, and what one option rules out of another.
#include "quality.h"

#include <algorithm>

namespace quality {

namespace {

// The filters' names as the options list them, those for magnification first.
std::string filterList(bool magnification)
{
    // Joins the names with commas first; the last comma is turned into "or" at the end, since the
    // loop cannot tell which name will be the last one let through.
    std::string list;
    for (const probe::FilterName &f : probe::filterNames)
        if (!magnification || !f.mipmapped)
            list += std::string(list.empty() ? "" : ", ") + f.name;
    // For "a, b, c" the last separator is at 4, so the text before it, "a, b", and the text from
    // 6, "c", make "a, b or c". A single name has no separator and comes back unchanged.
    const std::size_t last = list.rfind(", ");
    return last == std::string::npos ? list : list.substr(0, last) + " or " + list.substr(last + 2);
}

std::vector<std::string> filterChoices()
{
    std::vector<std::string> names;
    for (const probe::FilterName &f : probe::filterNames)
        names.emplace_back(f.name);
    return names;
}

// The programs measured.
std::vector<const model::ProgramRecord *> measured(const Options &o)
{
    // The pointers lead into the harness's own records; nothing is copied or owned here. With no
    // --program, every subject is taken.
    std::vector<const model::ProgramRecord *> programs;
    for (const harness::Subject *s : harness::subjects())
        if (o.program.empty() || o.program == s->program->name)
            programs.push_back(s->program);
    return programs;
}

bool named(const Options &o, const std::string &title)
{
    // The title must match exactly, case included. With no --window this is false for every title,
    // so callers for whom an empty list means every window test for that themselves, as setIn
    // does.
    return std::find(o.windows.begin(), o.windows.end(), title) != o.windows.end();
}

// Whether the windows named hold some of the program's.
bool namesAny(const Options &o, const model::ProgramRecord &p)
{
    for (const model::WindowRecord &w : p.windows)
        if (named(o, w.title))
            return true;
    return false;
}

// The switches that the sampling library sets on the windows named.
bool anySwitch(const Options &o)
{
    // Differs from switched() on purpose of use: anisotropy counts here and --window does not,
    // because this asks whether --window has anything to apply. The bias is tested for NaN, not
    // for 0, so --lod-bias 0 counts as given.
    return !o.minFilter.empty() || !o.magFilter.empty() || !std::isnan(o.lodBias) || o.anisotropy > 0;
}

// The refusals of the switches that need no program started, each naming what is allowed.
void checkSwitches(const Options &o)
{
    if (o.levels && switched(o)) {
        // Names just the first switch found, in this order. switched() is true, so when the three
        // others are unset it can only be --window that was given.
        const char *first = !o.minFilter.empty()     ? "--min-filter"
                            : !o.magFilter.empty()   ? "--mag-filter"
                            : !std::isnan(o.lodBias) ? "--lod-bias"
                                                     : "--window";
        cli::refuse(std::string("--levels reads the levels of the programs' own filtering; it does not go with ") +
                    first);
    }
    // The option is taken as free text, so its name is checked here. That lets the message tell an
    // unknown name from a known one that works through mipmaps and so cannot magnify.
    if (!o.magFilter.empty()) {
        const probe::FilterName *f = probe::filterNamed(o.magFilter.c_str());
        if (f == nullptr || f->mipmapped)
            cli::refuse("--mag-filter takes " + filterList(true) + ", not \"" + o.magFilter + "\"" +
                        (f != nullptr ? ": a magnified texture is read from its base level alone, which has no "
                                        "levels to choose among"
                                      : ""));
    }
    if (!o.windows.empty() && !anySwitch(o))
        cli::refuse("--window names the windows that --min-filter, --mag-filter, --lod-bias or --anisotropy set; "
                    "give one of them too");
    // Titles are looked up in the programs to be measured only: with --program filterrow, a title
    // that filtergrid alone has is refused.
    const std::vector<const model::ProgramRecord *> programs = measured(o);
    for (const std::string &title : o.windows) {
        bool found = false;
        std::vector<std::string> names, lists;
        for (const model::ProgramRecord *p : programs) {
            std::vector<std::string> titles;
            for (const model::WindowRecord &w : p->windows) {
                // The loop goes on after a match, as the message needs the full list of titles
                // should the search fail.
                found = found || w.title == title;
                titles.push_back("\"" + w.title + "\"");
            }
            names.push_back(p->name);
            // The program's name goes in front only when several are measured, giving for instance
            // PROGRAM's "A", "B"; with one program the titles stand alone.
            lists.push_back((programs.size() > 1 ? p->name + "'s " : std::string()) + listWords(titles, ", "));
        }
        // One program having the title is enough. For another that lacks all the titles named,
        // samplingFor returns no switches at all.
        if (!found)
            cli::refuse("--window \"" + title + "\": no window of " + listWords(names, " or ") +
                        " has that title; the windows are " + listWords(lists, "; "));
    }
    // With no window named, anisotropy goes to the windows that minify through mipmaps: a filter without
    // levels asked of every window leaves it none.
    const probe::FilterName *min = probe::filterNamed(o.minFilter.c_str());
    if (o.anisotropy > 0 && o.windows.empty() && min != nullptr && !min->mipmapped)
        cli::refuse("--anisotropy with no --window goes to the windows that minify through mipmaps, and --min-filter " +
                    o.minFilter + " leaves none; name the windows to filter anisotropically with --window");
}

}  // namespace

// Whether any switch but --anisotropy was given. Anisotropy alone stays out: samplingHead then
// adds no line to the data files, and switchesWords has a separate phrase for it.
bool switched(const Options &o)
{
    return !o.minFilter.empty() || !o.magFilter.empty() || !std::isnan(o.lodBias) || !o.windows.empty();
}

// Whether the switches reach this window: all windows when none is named, otherwise those whose
// title is. The index is checked by at(), which throws when it is past the record's windows.
bool setIn(const Options &o, const model::ProgramRecord &p, std::size_t window)
{
    return o.windows.empty() || named(o, p.windows.at(window).title);
}

// The minification filter in force: the option's where it was given and reaches this window,
// otherwise the one the window's own mode sets up. anisotropicIn and the sampling lines of the
// data files rest on this answer.
std::string minFilterIn(const Options &o, const model::ProgramRecord &p, std::size_t window)
{
    return !o.minFilter.empty() && setIn(o, p, window) ? o.minFilter
                                                       : model::setUpOf(p.windows.at(window).mode).minFilter;
}

// The same choice for magnification. The two are settled separately, so a window can take one
// filter from the command line and keep its own for the other.
std::string magFilterIn(const Options &o, const model::ProgramRecord &p, std::size_t window)
{
    return !o.magFilter.empty() && setIn(o, p, window) ? o.magFilter
                                                       : model::setUpOf(p.windows.at(window).mode).magFilter;
}

bool anisotropicIn(const Options &o, const model::ProgramRecord &p, std::size_t window)
{
    // Zero or less stands for no --anisotropy; the option itself accepts nothing below 1.
    if (o.anisotropy <= 0)
        return false;
    // A window that was named is filtered anisotropically whatever its minification filter, and
    // one that was not named never is.
    if (!o.windows.empty())
        return setIn(o, p, window);
    // With none named, the filter in force decides, not the window's own mode. So a window with a
    // single level counts as well once --min-filter gives it a mipmapped filter.
    const probe::FilterName *min = probe::filterNamed(minFilterIn(o, p, window).c_str());
    return min != nullptr && min->mipmapped;
}

harness::Sampling samplingFor(const Options &o, const model::ProgramRecord &p)
{
    // This has to be settled before the titles are gathered. A program with none of the named
    // windows would otherwise end with an empty title list, the same as when no --window was
    // given, and the switches would go to all its windows.
    if (!o.windows.empty() && !namesAny(o, p))
        return {};
    // Gathered from the record, so the list holds only this program's titles, in its own order,
    // and a title given twice on the command line does not repeat.
    std::vector<std::string> titles;
    for (const model::WindowRecord &w : p.windows)
        if (named(o, w.title))
            titles.push_back(w.title);
    // NaN, which marks a bias not given, is turned into 0, a bias that moves no level.
    return {o.anisotropy, std::isnan(o.lodBias) ? 0 : o.lodBias, o.minFilter, o.magFilter, titles};
}

// Reads the options one by one into o, then refuses the combinations that do not go together.
// Those checks need all the options read, so they come after cli::parse.
void parse(int argc, char **argv, Options &o)
{
    // Both help texts are built from the table of filters, so they follow it when it changes. They
    // are named variables because the options take their c_str(), which must stay valid until
    // cli::parse returns.
    const std::string minHelp = "every window's minification filter F, or with --window the windows named': " +
                                filterList(false) +
                                "; a window that uploads one level gets its mip levels built as GLU builds the "
                                "mipmapped windows' (default: each window's own)",
                      magHelp = "every window's magnification filter F, or with --window the windows named': " +
                                filterList(true) + " (default: each window's own)";
    cli::parse(
        argc, argv, "filters-quality",
        "Measures each window of the programs: through the lens, on its own pixels row by row, how much of the "
        "stripes it keeps and how much it aliases, by depth band, beside its mean error against the box picture (the "
        "stripes averaged over each pixel's square), with the renderer measured, and both row by row for the plots; "
        "or, with --walk, both and each window's shimmer over the walk from the start to the far bound; or, with "
        "--levels, the mipmap levels each mipmapped window used against the GL rule's and the ideal's.",
        {
            cli::numberOption("down", "N", "after N steps of the plane away, 0 to 98 (default 0)", o.down, 0, 98),
            cli::flagOption("walk", "every step of the walk from the start to the far bound (all 99 distances)",
                            o.walk),
            cli::flagOption("levels",
                            "the mipmap levels each mipmapped window used, read from its texture coded by level, "
                            "against the GL rule's and the ideal's, by depth band",
                            o.levels),
            cli::numberOption("anisotropy", "N",
                              "the mipmapped windows filtering anisotropically, or with --window the windows named, "
                              "of degree N from 1 to the renderer's most (a library preloaded sets it and the "
                              "switches below; the programs stay as they are)",
                              o.anisotropy, 1, 64),
            cli::choiceOption("min-filter", "F", minHelp.c_str(), o.minFilter, filterChoices()),
            cli::textOption("mag-filter", "F", magHelp.c_str(), o.magFilter),
            cli::decimalOption("lod-bias", "B",
                               "every window's level-of-detail bias, or with --window the windows named', of B "
                               "levels from -16 to 16 (default: none)",
                               o.lodBias, static_cast<int>(probe::leastBias), static_cast<int>(probe::mostBias)),
            cli::textsOption("window", "TITLE",
                             "the switches above set only the window of that title, given once a window (default: "
                             "every window)",
                             o.windows),
            cli::textOption("display", "D", "on X display D and its GPU (default: a private Xvfb)", o.display),
            cli::choiceOption("program", "NAME", "filtergrid or filterrow only (default: both)", o.program,
                              {"filtergrid", "filterrow"}),
            cli::textOption("out", "DIR", "where the data for the plots goes (default: build/quality/)", o.out),
            cli::textOption("pictures", "DIR",
                            "also write into DIR the box picture and each window's error map (with --walk: the "
                            "walk as an animation, read back and checked; with --levels: each mipmapped window as "
                            "the level coding shows it, in both runs)",
                            o.pictures),
            cli::textOption("stills", "DIR",
                            "with --walk and --pictures: the animation's first frame and the one after 40 steps "
                            "must equal DIR/PROGRAM-start.png and DIR/PROGRAM-walked.png",
                            o.stills),
        });
    // The test is on the value, so --down 0, the same as the default, is accepted beside --walk.
    if (o.walk && o.down != 0)
        cli::refuse("--walk goes from the start to the far bound; it takes no --down");
    // The stills are compared with frames of the walk's animation, which is made only when both
    // other options are there.
    if (!o.stills.empty() && (!o.walk || o.pictures.empty()))
        cli::refuse("--stills goes with --walk and --pictures");
    if (o.levels && o.walk)
        cli::refuse("--levels measures one distance (--down N); it does not go with --walk");
    // Checked here because switched() leaves anisotropy out, so the refusal of --levels in
    // checkSwitches would let it through.
    if (o.levels && o.anisotropy != 0)
        cli::refuse("--levels reads the levels of the programs' own filtering; it does not go with --anisotropy");
    checkSwitches(o);
    // Only a program asked for by name is refused: with no --program, o.program is empty and
    // equals no subject's name.
    if (o.levels)
        for (const harness::Subject *s : harness::subjects())
            if (s->program->name == o.program && model::mipmapWindows(*s->program) == 0)
                cli::refuse("--levels measures the mipmapped windows, and " + o.program + " has none");
}

}  // namespace quality
