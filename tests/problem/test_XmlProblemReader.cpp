/*
 * Tests for the XML problem reader: a fixture writes each XML text into a temporary folder of its
 * own, reads it into fresh definition and context records with one reused reader, and the tests
 * check the boolean result, the reader's messages and the fields read. Most inputs come from
 * completeProblem by one textual replacement, so each case differs from a valid file by a single
 * slip. The checks cover an empty path, a missing file, how errors in each section decide the
 * result, the names the reader accepts, the order of its messages, and concurrent reads compared
 * against serial ones.
 */
#include "problem/XmlProblemReader.hpp"

#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A problem that reads with no error, as the first case of ResultIsTrueOnlyWithoutErrors shows;
// every other case is derived from it or from withEclipses.
const std::string completeProblem = R"(<problem>
  <mode value="Simulation"/>
  <spacecraft name="probe"><mass>1500</mass><thrust>0.25</thrust><Isp>2000</Isp></spacecraft>
  <dynamics><mu>3.986004418e14</mu></dynamics>
  <ocp><initguess automatic="yes"/><terminal_constraint type="ORBIT"/><solver/></ocp>
  <orbit type="KEPLERIAN"><sma>24000000</sma><ecc>0.1</ecc><inc>1</inc><aop>2</aop><raan>3</raan><L>4</L></orbit>
  <target type="KEPLERIAN"><sma>42164000</sma><ecc>0</ecc><inc>0</inc><aop>0</aop><raan>0</raan></target>
</problem>)";

using Severity = XmlProblemReader::Message::Severity;

// Only the first occurrence of old is replaced. If old is absent the EXPECT records a failure
// naming it, and std::string::replace at npos then throws std::out_of_range, which ends the test.
std::string replaced(std::string text, const std::string& old, const std::string& replacement) {
    const std::size_t at = text.find(old);
    EXPECT_NE(at, std::string::npos) << old;
    return text.replace(at, old.size(), replacement);
}

class XmlProblemReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random seed and the test's name make the folder distinct per test, so tests never
        // share problem.xml; TearDown removes the folder with everything in it.
        folder = std::filesystem::temp_directory_path() /
                 ("XmlProblemReaderTest-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Resets both records before each read so nothing from an earlier case leaks into the fields
    // checked. The reader is reused, so the tests rely on read replacing its message list: in the
    // cases loop, "no solver" expects 0 errors after cases that had errors.
    bool readText(const std::string& content) {
        const std::filesystem::path path = folder / "problem.xml";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before read opens it.
        std::ofstream(path) << content;
        definition = LtProblemDefinition();
        context = LtProblemContext();
        return reader.read(path.string(), definition, context);
    }

    // The messages of the last read as "severity text" lines, for readable comparisons.
    std::vector<std::string> messages() const {
        // Indexed by the severity's integer value, so the order here must match the enum: a
        // Severity::error, value 1, prints as "error ...".
        static const char* const names[] = {"fatal", "error", "warning", "note"};
        std::vector<std::string> lines;
        for (const XmlProblemReader::Message& message : reader.messages())
            lines.push_back(std::string(names[static_cast<int>(message.severity)]) + " " + message.text);
        return lines;
    }

    XmlProblemReader reader;
    std::filesystem::path folder;
    LtProblemDefinition definition;
    LtProblemContext context;
};

TEST_F(XmlProblemReaderTest, EmptyPathFailsWithoutTouchingTheRecords) {
    EXPECT_FALSE(reader.read("", definition, context));
    // A default-constructed context gives the reference value, so the check shows the read left
    // this field untouched.
    EXPECT_EQ(context.outputNbOfPoints, LtProblemContext().outputNbOfPoints);
    EXPECT_TRUE(reader.messages().empty());
}

// Every section decides the result: a value a solve needs that is missing or unusable is an error, whichever section
// it is in; warnings leave the result true. The reader reads on after an error, and says the errors' count once.
TEST_F(XmlProblemReaderTest, ResultIsTrueOnlyWithoutErrors) {
    struct Case {
        const char* what;
        std::string content;
        bool expected;
        // Counts only Severity::error messages; "not well formed" expects false with 0 errors, so
        // its failure is reported at another severity.
        std::size_t errors;
    };
    const std::string withEclipses = replaced(completeProblem, "</mu>", "</mu><eclipses>yes</eclipses>");
    // A failing section gives its detail line plus a closing "An error occured when reading ..."
    // line, as MessagesFollowTheOrderOfTheFile shows; so "thrust with a unit" expects 2: the value
    // that is not a number, then the spacecraft section's closing line.
    const Case cases[] = {
        {"complete", completeProblem, true, 0},
        {"unknown element", replaced(completeProblem, "<mu>", "<MU>1</MU><mu>"), true, 0},
        {"unknown mode", replaced(completeProblem, "Simulation", "Training"), false, 1},
        {"spacecraft without thrust", replaced(completeProblem, "<thrust>0.25</thrust>", ""), false, 2},
        {"thrust with a unit", replaced(completeProblem, "<thrust>0.25</thrust>", "<thrust>250 mN</thrust>"), false, 2},
        {"no spacecraft",
         replaced(completeProblem,
                  "<spacecraft name=\"probe\"><mass>1500</mass><thrust>0.25</thrust><Isp>2000</Isp></spacecraft>", ""),
         false, 4},
        {"no dynamics", replaced(completeProblem, "<dynamics><mu>3.986004418e14</mu></dynamics>", ""), false, 2},
        {"orbit problems", replaced(completeProblem, "<sma>24000000</sma>", ""), false, 3},
        {"no target", completeProblem.substr(0, completeProblem.find("  <target")) + "</problem>", false, 1},
        {"ocp problems", replaced(completeProblem, "<terminal_constraint type=\"ORBIT\"/>", ""), false, 2},
        // Regression: a missing solver was an error worded as a warning; its settings keep their defaults.
        {"no solver", replaced(completeProblem, "<solver/>", ""), true, 0},
        {"guess without costates", replaced(completeProblem, " automatic=\"yes\"", ""), false, 8},
        {"not well formed", replaced(completeProblem, "</problem>", ""), false, 0},
        {"eclipses from an epoch", replaced(withEclipses, "<L>4</L>", "<L>4</L><epoch>2026-03-20T14:38:17Z</epoch>"),
         true, 0},
        {"eclipses without an epoch", withEclipses, false, 2},
        {"no February 30", replaced(completeProblem, "<L>4</L>", "<L>4</L><epoch>2026-02-30</epoch>"), false, 2},
        // The Sun's position is known from 1800 to 2200; an epoch outside matters only with eclipses.
        {"eclipses before 1800", replaced(withEclipses, "<L>4</L>", "<L>4</L><epoch>1799-12-31T23:59:59</epoch>"),
         false, 2},
        {"eclipses after 2200", replaced(withEclipses, "<L>4</L>", "<L>4</L><epoch>2200-01-01T00:00:01</epoch>"), false,
         2},
        {"eclipses at the ends", replaced(withEclipses, "<L>4</L>", "<L>4</L><epoch>1800-01-01</epoch>"), true, 0},
        {"no eclipses in 1066", replaced(completeProblem, "<L>4</L>", "<L>4</L><epoch>1066-10-14</epoch>"), true, 0},
    };
    // EXPECT rather than ASSERT, so every case runs and each failure is labelled with its case.
    for (const Case& c : cases) {
        EXPECT_EQ(readText(c.content), c.expected) << c.what;
        const auto& all = reader.messages();
        const auto errors = std::count_if(all.begin(), all.end(), [](const XmlProblemReader::Message& message) {
            return message.severity == Severity::error;
        });
        EXPECT_EQ(static_cast<std::size_t>(errors), c.errors) << c.what;
    }
}

TEST_F(XmlProblemReaderTest, MissingFileFailsWithOneFatalMessage) {
    // The fatal message quotes the full path followed by the system's error text.
    const std::string path = (folder / "absent.xml").string();
    EXPECT_FALSE(reader.read(path, definition, context));
    EXPECT_EQ(messages(),
              std::vector<std::string>{"fatal Cannot read problem file \"" + path + "\": No such file or directory"});
}

// Regression: the names the solution report writes (MIN_TIME, C_ORBIT) were refused, an <objective> element was
// ignored and the transfer solved for the least time, a no-break space was shown as a plain one, and an epoch typed
// as an MJD was only "not a date". The names are taken; the rest are errors that show what was written.
TEST_F(XmlProblemReaderTest, TheReportsNamesAreTakenAndSlipsAreNamed) {
    const std::string propellant =
        replaced(completeProblem, "<ocp>", "<ocp objective=\"MIN_PROPELLANT\"><duration>200</duration>");
    ASSERT_TRUE(readText(replaced(propellant, "type=\"ORBIT\"", "type=\"C_ORBIT\"")));
    EXPECT_EQ(definition.objtype, MIN_PROPELLANT);
    EXPECT_EQ(definition.constraintType, C_ORBIT);
    // The stored problem file is the canonical absolute path, so it is compared with the canonical
    // form of the path written.
    EXPECT_EQ(context.problemFile, std::filesystem::canonical(folder / "problem.xml").string());
    ASSERT_TRUE(readText(replaced(completeProblem, "<ocp>", "<ocp objective=\"MIN_TIME\">")));
    EXPECT_EQ(definition.objtype, MIN_TIME);

    struct Case {
        std::string content;
        std::string error;
    };
    const Case cases[] = {
        {replaced(completeProblem, "<ocp>", "<ocp><objective>MIN PROPELLANT</objective>"),
         "error ocp: the objective is an attribute of <ocp>, not an element: write <ocp objective=\"MIN PROPELLANT\"> "
         "(MIN TIME or MIN PROPELLANT)"},
        {replaced(completeProblem, "<ocp>", "<ocp objective=\"MIN\u00a0PROPELLANT\">"),
         "error ocp: objective \"MIN\\u00a0PROPELLANT\" is neither MIN TIME nor MIN PROPELLANT"},
        {replaced(completeProblem, "<L>4</L>", "<L>4</L><epoch>61119.6</epoch>"),
         "error orbit: epoch \"61119.6\" is not a UTC date written YYYY-MM-DD or YYYY-MM-DDThh:mm:ss[.s][Z] (as an "
         "MJD, 61119.6 is 2026-03-20T14:24:00.000Z)"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(readText(c.content)) << c.error;
        const std::vector<std::string> lines = messages();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.error), lines.end()) << c.error << "\n" << lines.front();
    }
}

// The sections are read in a fixed order; the messages follow the file: what the file lacks first, then each
// section's lines at the section, its closing line after everything inside it.
TEST_F(XmlProblemReaderTest, MessagesFollowTheOrderOfTheFile) {
    // The result is ignored; only the exact message list matters. The file has no dynamics
    // section, so that error comes first although target is the first section written; a decimal
    // comma makes L "not a number".
    readText(R"(<problem>
  <target type="KEPLERIAN"><sma>-1</sma><ecc>0</ecc><inc>0</inc><aop>0</aop><raan>0</raan></target>
  <orbit type="EQUINOCTIAL"><sma>7e6</sma><ex>0</ex><ey>0</ey><hx>0</hx><hy>0</hy><L>0,5</L><Ecc>0</Ecc></orbit>
  <ocp><terminal_constraint type="ORBIT"/><solver><rtol>1e-9</rtol><rtoll>1</rtoll></solver></ocp>
  <spacecraft><thrust>1</thrust><Isp>1</Isp><mass>1 kg</mass></spacecraft>
  <output><report filename="r.txt"/></output>
</problem>)");
    // Compared as a whole vector, so order and wording must match exactly; the ocp section gives
    // only a warning and the output section only a note.
    const std::vector<std::string> expected = {
        "error dynamics: no mu element",
        "error An error occured when reading dynamics",
        "error target: sma = -1 is not positive",
        "error An error occured when reading target (1)",
        "error orbit: L \"0,5\" is not a number",
        "warning unknown element <Ecc> in <orbit> ignored (did you mean <ecc>?)",
        "error An error occured when reading orbit (1)",
        "warning unknown element <rtoll> in <solver> ignored (did you mean <rtol>?)",
        "error spacecraft: mass \"1 kg\" is not a number",
        "error An error occured when reading spacecraft",
        "note report  : r.txt",
    };
    EXPECT_EQ(messages(), expected);
}

// Everything a read gives, written out for comparison: the result, the messages and the records' fields.
std::string describe(bool result, const XmlProblemReader& reader, const LtProblemDefinition& definition,
                     const LtProblemContext& context) {
    // With 17 significant digits each double prints distinctly, so a difference in any field shows
    // up when the thread test compares strings.
    std::ostringstream text;
    text << std::setprecision(17) << result << "\n";
    for (const XmlProblemReader::Message& message : reader.messages())
        text << static_cast<int>(message.severity) << message.detail << " " << message.text << "\n";
    const SpacecraftData& craft = definition.spacecraft;
    text << craft.name << " " << craft.mass << " " << craft.propulsion.Fth << " " << craft.propulsion.g0Isp << " "
         << definition.mu << " " << definition.cj2 << " " << definition.radius << " " << definition.epoch << " "
         << definition.eclipses << " " << definition.constraintType << " " << definition.state0.mass << "\n";
    // Lists the equinoctial elements of both the initial and the final state.
    for (const State* state : {&definition.state0, &definition.statef})
        for (double element : state->equinoctialA)
            text << element << " ";
    text << "\n"
         << context.automaticGuess << " " << context.initGuessMultiStart << " "
         << context.initGuessMultiStartMaxAttempts << " " << context.initguess_duration << " " << context.rTol << " "
         << context.maxIter << " " << context.verbose << " " << context.outputFilename << " " << context.outputFormat
         << " " << context.outputNbOfPoints << " " << context.outputCostates << " " << context.reportFilename << "\n";
    for (double costate : context.initguess)
        text << costate << " ";
    return text.str();
}

// Builds its own reader and records on each call, so concurrent calls share nothing but the path.
std::string readAndDescribe(const std::string& path) {
    XmlProblemReader reader;
    LtProblemDefinition definition;
    LtProblemContext context;
    const bool result = reader.read(path, definition, context);
    return describe(result, reader, definition, context);
}

// Reads on several threads at once give what the same reads give one after another: the examples, a file with errors
// and warnings, and one that does not parse.
TEST_F(XmlProblemReaderTest, ReadsOnSeveralThreadsAtOnceGiveTheSerialResults) {
    // The examples folder is found relative to this source file's location as given by __FILE__,
    // two levels up.
    const std::filesystem::path examples = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "examples";
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(examples))
        if (entry.path().extension() == ".xml")
            paths.push_back(entry.path().string());
    // Requires at least three example files so several distinct files are parsed at the same time.
    ASSERT_GE(paths.size(), 3u) << examples;
    // One warning (the unknown MU element) and errors from the thrust "x", which is not a number;
    // the only "0.25" in completeProblem is the thrust.
    std::ofstream(folder / "errors.xml") << replaced(replaced(completeProblem, "<mu>", "<MU>1</MU><mu>"), "0.25", "x");
    // Without its closing tag the file does not parse.
    std::ofstream(folder / "broken.xml") << replaced(completeProblem, "</problem>", "");
    paths.push_back((folder / "errors.xml").string());
    paths.push_back((folder / "broken.xml").string());

    // The serial descriptions are the reference; the workers only read this vector and paths, and
    // never modify them.
    std::vector<std::string> serial;
    for (const std::string& path : paths)
        serial.push_back(readAndDescribe(path));

    constexpr int threads = 4;
    constexpr int rounds = 10;
    // One list per thread, so each worker writes only its own vector and no lock is needed.
    std::vector<std::vector<std::string>> mismatches(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            // Each thread starts at another file, so that different files are parsed at the same time.
            for (int round = 0; round < rounds; ++round)
                for (std::size_t k = 0; k < paths.size(); ++k) {
                    // With 7 paths, thread 1 starts at file 1 and wraps to file 0 at k = 6, so
                    // every thread reads every file in each round.
                    const std::size_t file = (k + t) % paths.size();
                    if (readAndDescribe(paths[file]) != serial[file])
                        mismatches[t].push_back(paths[file]);
                }
        });
    // All workers are joined before the mismatch lists are read.
    for (std::thread& worker : workers)
        worker.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_TRUE(mismatches[t].empty()) << "thread " << t << " first differs at " << mismatches[t].front();
}

} // namespace
