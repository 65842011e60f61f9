#include "problem/TextOutputFile.hpp"

#include "tests/support/FileSizeLimit.hpp"
#include "tests/support/ReadFile.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// A fresh folder per test, so that its listing shows every file a test leaves behind.
class TextOutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "text_output_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
        path = folder + "out.txt";
    }
    void TearDown() override {
        for (const std::string& name : listing())
            std::remove((folder + name).c_str());
        rmdir(folder.c_str());
    }

    std::set<std::string> listing() const {
        std::set<std::string> names;
        if (DIR* dir = opendir(folder.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names.insert(name);
            }
            closedir(dir);
        }
        return names;
    }

    std::string folder;
    std::string path;
};

TEST_F(TextOutputFileTest, CommitPutsTheWholeTextInPlaceAndLeavesNothingElse) {
    writeFile(path, "earlier text\n");
    {
        TextOutputFile file(path);
        ASSERT_TRUE(file.isOpen());
        file.print("%s %d %.3f\n", "line", 7, 2.5);
        // Until the commit the earlier file is untouched and the text sits in a temporary file beside it.
        EXPECT_EQ(readFile(path), "earlier text\n");
        EXPECT_EQ(listing().size(), 2u);
        EXPECT_TRUE(file.commit());
        EXPECT_FALSE(file.commit()); // once
    }
    EXPECT_EQ(readFile(path), "line 7 2.500\n");
    EXPECT_EQ(listing(), std::set<std::string>{"out.txt"});
}

TEST_F(TextOutputFileTest, AnUncommittedFileLeavesTheEarlierOneAsItWas) {
    writeFile(path, "earlier text\n");
    {
        TextOutputFile file(path);
        file.print("half a file");
    }
    EXPECT_EQ(readFile(path), "earlier text\n");
    EXPECT_EQ(listing(), std::set<std::string>{"out.txt"});

    // Without an earlier file nothing at all is left.
    std::remove(path.c_str());
    {
        TextOutputFile file(path);
        file.print("half a file");
    }
    EXPECT_TRUE(listing().empty());
}

// A write that fails half-way (the file-size limit stands in for a full disk): the commit reports it, and neither the
// truncated text nor the temporary file is left; the earlier file stays.
TEST_F(TextOutputFileTest, AFailedWriteIsReportedAndLeavesTheEarlierFile) {
    writeFile(path, "earlier text\n");
    bool committed;
    {
        const FileSizeLimit full(100);
        TextOutputFile file(path);
        for (int k = 0; k < 100; ++k)
            file.print("%d: some text that does not fit\n", k);
        committed = file.commit();
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(readFile(path), "earlier text\n");
    EXPECT_EQ(listing(), std::set<std::string>{"out.txt"});
}

// Regression: a symbolic link named like an output had the file it points to overwritten, and a pipe made the
// writer wait for a reader for ever. Whatever is not a regular file is refused without being opened, the probe
// included, and stays as it was; the file a link points to is untouched.
TEST_F(TextOutputFileTest, LinksPipesDevicesAndFoldersAreRefusedWithoutBeingOpened) {
    const std::string outside = folder + "outside.txt";
    writeFile(outside, "precious\n");
    const std::string link = folder + "link.txt", dangling = folder + "dangling.txt", pipe = folder + "pipe";
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    ASSERT_EQ(symlink((folder + "nowhere.txt").c_str(), dangling.c_str()), 0);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string fault;
    };
    for (const Case& c : {Case{link, "it is a symbolic link, not a regular file"},
                          Case{dangling, "it is a symbolic link, not a regular file"},
                          Case{pipe, "it is a pipe (FIFO), not a regular file"},
                          Case{"/dev/null", "it is a device, not a regular file"}, Case{folder, "Is a directory"}}) {
        EXPECT_EQ(TextOutputFile::creationFault(c.path), c.fault) << c.path;
        TextOutputFile file(c.path);
        EXPECT_FALSE(file.isOpen()) << c.path;
        EXPECT_EQ(file.fault(), c.fault) << c.path;
        file.print("text\n");
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(readFile(outside), "precious\n");
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(listing(), (std::set<std::string>{"outside.txt", "link.txt", "dangling.txt", "pipe"}));
}

// A link put in place of the destination while the text is written is replaced by the file, and the file it points
// to is untouched: the rename acts on the name, never through it.
TEST_F(TextOutputFileTest, ALinkMadeWhileWritingIsReplacedNotFollowed) {
    const std::string outside = folder + "outside.txt";
    writeFile(outside, "precious\n");
    TextOutputFile file(path);
    ASSERT_TRUE(file.isOpen());
    ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0);
    file.print("new text\n");
    ASSERT_TRUE(file.commit());
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(readFile(path), "new text\n");
    EXPECT_EQ(readFile(outside), "precious\n");
}

TEST_F(TextOutputFileTest, AReplacedFileKeepsItsPermissions) {
    writeFile(path, "earlier text\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    TextOutputFile file(path);
    file.print("new text\n");
    ASSERT_TRUE(file.commit());
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Regression: a name holding a NUL character was cut at it, and another file written.
TEST_F(TextOutputFileTest, EmptyNamesAndNamesHoldingANulAreRefused) {
    const std::string withNul = path + std::string(1, '\0') + "tail";
    for (const std::string& name : {withNul, std::string()}) {
        TextOutputFile file(name);
        EXPECT_FALSE(file.isOpen());
        file.print("text\n");
        EXPECT_FALSE(file.commit());
    }
    EXPECT_TRUE(listing().empty());
}

// The failure says the system's reason; the probe finds it without leaving anything behind.
TEST_F(TextOutputFileTest, AFileThatCannotBeOpenedSaysWhy) {
    writeFile(path, "a file, not a folder\n");
    struct Case {
        std::string path;
        std::string fault;
    };
    for (const Case& c :
         {Case{folder + "missing/out.txt", "No such file or directory"}, Case{path + "/out.txt", "Not a directory"},
          Case{folder, "Is a directory"}, Case{"", "no file name"}}) {
        EXPECT_EQ(TextOutputFile::creationFault(c.path), c.fault) << c.path;
        TextOutputFile file(c.path);
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(file.fault(), c.fault) << c.path;
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(TextOutputFile::creationFault(folder + "new.txt"), "");
    EXPECT_EQ(listing(), std::set<std::string>{"out.txt"});
}

// Regression: the temporary name added its suffix to the destination's name, so that names of 241 to 255 bytes (the
// system's limit) passed the limit and could not be written. Every valid name works; the temporary one is cut short,
// also inside a character of several bytes, and leaves nothing.
TEST_F(TextOutputFileTest, NamesUpToTheSystemsLimitAreWritten) {
    const std::string twoByte = "\xc3\xa9"; // é
    std::string accented;
    while (accented.size() + twoByte.size() <= 255)
        accented += twoByte;
    for (const std::string& name : {std::string(255, 'n'), std::string(241, 'n'), accented}) {
        TextOutputFile file(folder + name);
        ASSERT_TRUE(file.isOpen()) << name.size() << " " << file.fault();
        file.print("text\n");
        EXPECT_TRUE(file.commit());
        EXPECT_EQ(readFile(folder + name), "text\n");
        EXPECT_EQ(listing(), std::set<std::string>{name});
        std::remove((folder + name).c_str());
    }
    EXPECT_EQ(TextOutputFile::creationFault(folder + std::string(256, 'n')), "File name too long");
}

} // namespace
