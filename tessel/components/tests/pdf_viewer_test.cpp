// The default viewer of saved reports: the program of Tessel.ini, started without a shell.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "Paths.h"
#include "PdfLibrary.h"
#include "ProfileFiles.h"
#include "TestSupport.h"

namespace {

TEST(PdfViewer, StartsTheConfiguredProgramWithTheFileAsOneArgument) {
    TempFolder dir;
    paths::setStartDir(dir.path());
    profile::flush();
    // The viewer writes its argument count and first argument, then renames the file into place.
    writeFile(dir / "viewer.sh",
              "#!/bin/sh\n"
              "out=\"$(dirname \"$0\")/viewed\"\n"
              "printf '%s\\n%s\\n' \"$#\" \"$1\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out.txt\"\n");
    ASSERT_EQ(::chmod((dir / "viewer.sh").c_str(), 0755), 0);
    writeFile(dir / "Tessel.ini", "[app]\npdf_viewer=sub\\..\\viewer.sh\n");
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);

    // A name that a shell would split and run: here it stays one argument.
    std::string report = dir / "my report; touch injected.pdf";
    writeFile(report, "%PDF-1.3\n");
    startPdfViewer(report);

    std::string viewed = dir / "viewed.txt";
    for (int i = 0; i < 200 && !paths::fileExists(viewed); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(paths::fileExists(viewed));
    EXPECT_EQ(readFile(viewed), "1\n" + report + "\n");
    EXPECT_FALSE(paths::fileExists(dir / "injected.pdf"));
}

}  // namespace
