#include "problem/XmlProblemReader.hpp"

#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string completeProblem = R"(<problem>
  <mode value="Simulation"/>
  <spacecraft name="probe"><mass>1500</mass><thrust>0.25</thrust><Isp>2000</Isp></spacecraft>
  <dynamics><mu>3.986004418e14</mu></dynamics>
  <ocp><initguess/><terminal_constraint type="ORBIT"/><solver/></ocp>
  <orbit type="KEPLERIAN"><sma>24000000</sma><ecc>0.1</ecc><inc>1</inc><aop>2</aop><raan>3</raan><L>4</L></orbit>
</problem>)";

std::string replaced(std::string text, const std::string& old, const std::string& replacement) {
    const std::size_t at = text.find(old);
    EXPECT_NE(at, std::string::npos) << old;
    return text.replace(at, old.size(), replacement);
}

class XmlProblemReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("XmlProblemReaderTest-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    bool readText(const std::string& content) {
        const std::filesystem::path path = folder / "problem.xml";
        std::ofstream(path) << content;
        return XmlProblemReader().read(path.string(), definition, context);
    }

    std::filesystem::path folder;
    LtProblemDefinition definition;
    LtProblemContext context;
};

TEST_F(XmlProblemReaderTest, EmptyPathFailsWithoutTouchingTheRecords) {
    EXPECT_FALSE(XmlProblemReader().read("", definition, context));
    EXPECT_EQ(context.outputNbOfPoints, LtProblemContext().outputNbOfPoints);
}

// Only the mode and the spacecraft decide the result; other sections report their problems and read on.
TEST_F(XmlProblemReaderTest, ResultReflectsParseModeAndSpacecraftOnly) {
    struct Case {
        const char* what;
        std::string content;
        bool expected;
    };
    const Case cases[] = {
        {"complete", completeProblem, true},
        {"unknown mode", replaced(completeProblem, "Simulation", "Training"), false},
        {"spacecraft without thrust", replaced(completeProblem, "<thrust>0.25</thrust>", ""), false},
        {"no spacecraft",
         replaced(completeProblem,
                  "<spacecraft name=\"probe\"><mass>1500</mass><thrust>0.25</thrust><Isp>2000</Isp></spacecraft>", ""),
         false},
        {"no dynamics", replaced(completeProblem, "<dynamics><mu>3.986004418e14</mu></dynamics>", ""), true},
        {"orbit problems", replaced(completeProblem, "<sma>24000000</sma>", ""), true},
        {"ocp problems", replaced(completeProblem, "<solver/>", ""), true},
        {"not well formed", replaced(completeProblem, "</problem>", ""), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readText(c.content), c.expected) << c.what;
}

TEST_F(XmlProblemReaderTest, MissingFileFails) {
    EXPECT_FALSE(XmlProblemReader().read((folder / "absent.xml").string(), definition, context));
}

} // namespace
