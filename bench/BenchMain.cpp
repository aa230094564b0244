#include "Benches.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    void printUsage()
    {
        std::printf ("usage: tapewise_bench [--short] [--only SECTION] [--write-loop-file FILE SECONDS]\n"
                     "  sections: processBlock history loopfile import editor slicer\n");
    }
}

int main (int argc, char** argv)
{
    BenchOptions options;
    juce::String only;

    // Without a DISPLAY the framework tries ":0", which may be a GUI test's virtual display that
    // goes away mid-run; the benchmark draws into images only and needs none.
    setenv ("DISPLAY", ":65000", 0);

    // Timers, components and images need the framework's message manager, as in the plug-in.
    juce::ScopedJuceInitialiser_GUI framework;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--short")
        {
            options.shortMode = true;
        }
        else if (argument == "--only" && i + 1 < argc)
        {
            only = argv[++i];
        }
        else if (argument == "--write-loop-file" && i + 2 < argc)
        {
            const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]));
            return writeDemoLoopFile (file, juce::String (argv[i + 2]).getDoubleValue()) ? 0 : 1;
        }
        else
        {
            printUsage();
            return argument == "--help" ? 0 : 2;
        }
    }

    struct Section
    {
        const char* name;
        void (*run) (const BenchOptions&);
    };
    const Section sections[] = {
        { "processBlock", runProcessBlockBench },
        { "history", runHistoryBench },
        { "loopfile", runLoopFileBench },
        { "import", runImportBench },
        { "editor", runEditorPaintBench },
        { "slicer", runSlicerBench },
    };

    bool ran = false;

    for (const auto& section : sections)
    {
        if (only.isNotEmpty() && only != section.name)
            continue;

        section.run (options);
        ran = true;
    }

    if (! ran)
    {
        printUsage();
        return 2;
    }

    return Report::hadErrors() ? 1 : 0;
}
