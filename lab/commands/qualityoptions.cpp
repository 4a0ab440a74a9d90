// SPDX-License-Identifier: MIT
// filters-quality's command line: what it takes, and what one option rules out of another.
#include "quality.h"

namespace quality {

void parse(int argc, char **argv, Options &o)
{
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
                              "the mipmapped windows filtering anisotropically, of degree N from 1 to the renderer's "
                              "most (a library preloaded sets it; the programs stay as they are)",
                              o.anisotropy, 1, 64),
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
    if (o.walk && o.down != 0)
        cli::refuse("--walk goes from the start to the far bound; it takes no --down");
    if (!o.stills.empty() && (!o.walk || o.pictures.empty()))
        cli::refuse("--stills goes with --walk and --pictures");
    if (o.levels && o.walk)
        cli::refuse("--levels measures one distance (--down N); it does not go with --walk");
    if (o.levels && o.anisotropy != 0)
        cli::refuse("--levels reads the levels of the programs' own filtering; it does not go with --anisotropy");
    if (o.levels)
        for (const harness::Subject *s : harness::subjects())
            if (s->program->name == o.program && model::mipmapWindows(*s->program) == 0)
                cli::refuse("--levels measures the mipmapped windows, and " + o.program + " has none");
}

}  // namespace quality
