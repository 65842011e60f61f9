/*
 * Writes a solved transfer twice: first the tag report at the context's report file, then a JSON
 * summary beside it under the name summaryFileName derives. Both files go through TextOutputFile:
 * print calls accumulate text, and only commit decides whether a file counts as written. The
 * summary is attempted only after the report has committed. Each JSON value is built as text and
 * handed to print through %s, so strings pass through jsonString and numbers through jsonNumber.
 */
#include "problem/SolutionReport.hpp"

#include "orbit/CalendarDate.hpp"
#include "orbit/Constants.hpp"

#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/LtProblemSolution.hpp"
#include "problem/Objectives.hpp"
#include "problem/TextOutputFile.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

using constants::twoPi;

// Both outputs use this name for the terminal constraint. A value outside the five cases falls
// through to "N/A".
const char* constraintName(TerminalConstraintType type) {
    switch (type) {
    case C_ENERGY:
        return "C_ENERGY";
    case C_ORBIT:
        return "C_ORBIT";
    case C_SMA_ECC_INC:
        return "C_SMA_ECC_INC";
    case C_SMA_ECC_INC_AOP:
        return "C_SMA_ECC_INC_AOP";
    case C_SMA_ECC_INC_RAAN:
        return "C_SMA_ECC_INC_RAAN";
    }
    return "N/A";
}

// --- The JSON summary

// A text as a JSON string: quotes, backslashes and control characters escaped, and bytes that are not UTF-8 (a file
// name may hold them) replaced by U+FFFD, so that the file stays valid JSON.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t k = 0; k < text.size();) {
        const auto byte = static_cast<unsigned char>(text[k]);
        // Quote and backslash are the only printable characters given a backslash escape.
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
            ++k;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
            ++k;
            continue;
        }
        // The length of a well-formed UTF-8 sequence starting here, 0 for none.
        const std::size_t length = byte < 0x80                             ? 1
                                   : (byte & 0xE0) == 0xC0 && byte >= 0xC2 ? 2
                                   : (byte & 0xF0) == 0xE0                 ? 3
                                   : (byte & 0xF8) == 0xF0 && byte <= 0xF4 ? 4
                                                                           : 0;
        // A lead byte promises length − 1 continuation bytes, each of the form 10xxxxxx. The
        // sequence is refused if the text ends first. Lead bytes C0, C1 and F5 and above already
        // got length 0 above.
        bool wellFormed = length > 0 && k + length <= text.size();
        for (std::size_t j = 1; wellFormed && j < length; ++j)
            wellFormed = (static_cast<unsigned char>(text[k + j]) & 0xC0) == 0x80;
        if (wellFormed) {
            out.append(text, k, length);
            k += length;
        } else {
            // Only the offending byte is replaced, and scanning resumes at the next one. For
            // example, E2 82 followed by 'A' fails at 'A'. E2 becomes U+FFFD, then the lone 82 has
            // length 0 and becomes U+FFFD too, and 'A' is kept.
            out += "\\ufffd";
            ++k;
        }
    }
    return out + "\"";
}

// A number as JSON writes it: the shortest text that reads back the same, and null for what JSON has no number for.
std::string jsonNumber(double value) {
    if (!std::isfinite(value))
        return "null";
    std::array<char, 32> text{};
    // to_chars without a format gives the shortest text that reads back the same value. For
    // example, 0.1 gives "0.1" and 1e300 gives "1e+300". A 32-character buffer holds the longest
    // such text of a double.
    const std::to_chars_result written = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), written.ptr);
}

std::string jsonElements(const State& state) {
    // Only the first five equinoctial elements are written; the true longitude is left out. The
    // final state in the results uses the same keys.
    const State::Elements& e = state.equinoctialA;
    return "{\"a_m\": " + jsonNumber(e[0]) + ", \"ex\": " + jsonNumber(e[1]) + ", \"ey\": " + jsonNumber(e[2]) +
           ", \"hx\": " + jsonNumber(e[3]) + ", \"hy\": " + jsonNumber(e[4]) + "}";
}

// A value that the problem or the solve may not have: null then.
std::string jsonOptional(bool given, double value) {
    return given ? jsonNumber(value) : "null";
}

bool writeSummary(const std::string& path, const LtProblemContext& context, const LtProblemDefinition& definition,
                  const LtProblemSolution& solution, std::string* fault) {
    // A failure to open, or in any print, surfaces only at commit, so the prints below run
    // unconditionally.
    TextOutputFile file(path);
    const SpacecraftData& vehicle = definition.spacecraft;
    // An epoch of exactly 0.0 is treated as not given, and then both its ISO text and its Julian
    // date are null.
    const bool hasEpoch = definition.epoch != 0.0;
    // writeSolutionReport has already made this lookup before opening its report, so the lookup
    // cannot throw when called from there.
    const bool imposed = objectiveEntryOf(definition.objtype).imposesDuration;
    // A positive minimumDuration marks a solve that went through a minimum-time transfer. Without
    // one, the minimum-time fields are null.
    const bool throughMinimumTime = solution.minimumDuration > 0.0;
    file.print("{\n");
    // The c_str() of a temporary string stays valid until the end of the full expression, so it
    // lasts through the print call.
    file.print("  \"problem_file\": %s,\n",
               context.problemFile.empty() ? "null" : jsonString(context.problemFile).c_str());
    file.print("  \"objective\": \"%s\",\n", objectiveEntryOf(definition.objtype).reportName);
    file.print("  \"constraint\": \"%s\",\n", constraintName(definition.constraintType));
    file.print("  \"epoch\": %s,\n", hasEpoch ? jsonString(isoDateText(definition.epoch)).c_str() : "null");
    file.print("  \"epoch_julian_date\": %s,\n", jsonOptional(hasEpoch, definition.epoch).c_str());
    file.print("  \"imposed_duration_days\": %s,\n", jsonOptional(imposed, definition.transferDuration).c_str());
    file.print("  \"inputs\": {\n");
    file.print("    \"spacecraft\": {\"name\": %s, \"mass_kg\": %s, \"thrust_N\": %s, \"isp_s\": %s},\n",
               jsonString(vehicle.name).c_str(), jsonNumber(vehicle.mass).c_str(),
               jsonNumber(vehicle.propulsion.Fth).c_str(),
               jsonNumber(vehicle.propulsion.g0Isp / constants::standardGravity).c_str());
    file.print("    \"body\": {\"mu_m3s2\": %s, \"j2\": %s, \"radius_m\": %s},\n", jsonNumber(definition.mu).c_str(),
               jsonNumber(definition.cj2).c_str(), jsonNumber(definition.radius).c_str());
    file.print("    \"initial\": %s,\n", jsonElements(definition.state0).c_str());
    file.print("    \"target\": %s,\n", jsonElements(definition.statef).c_str());
    file.print("    \"eclipses\": %s\n", definition.eclipses ? "true" : "false");
    file.print("  },\n");
    file.print("  \"results\": {\n");
    file.print("    \"tof_days\": %s,\n", jsonNumber(solution.duration).c_str());
    file.print("    \"propellant_kg\": %s,\n", jsonNumber(solution.dm).c_str());
    file.print("    \"dv_mps\": %s,\n", jsonNumber(solution.dvcost).c_str());
    file.print("    \"revolutions\": %s,\n", jsonNumber(solution.nbRevolutions).c_str());
    file.print("    \"final_mass_kg\": %s,\n", jsonNumber(solution.finalMass).c_str());
    file.print("    \"shadow_days\": %s,\n", jsonNumber(solution.shadowDuration).c_str());
    file.print("    \"eclipse_revolutions\": %s,\n", jsonNumber(solution.eclipseRevolutions).c_str());
    file.print("    \"minimum_time_days\": %s,\n", jsonOptional(throughMinimumTime, solution.minimumDuration).c_str());
    file.print("    \"minimum_time_propellant_kg\": %s,\n",
               jsonOptional(throughMinimumTime, solution.minimumTimePropellant).c_str());
    file.print("    \"propellant_saved_kg\": %s,\n",
               jsonOptional(imposed && throughMinimumTime, solution.minimumTimePropellant - solution.dm).c_str());
    file.print("    \"saving_kg_per_day\": %s,\n", jsonOptional(imposed, solution.savingPerDay).c_str());
    file.print("    \"final_state\": {\"a_m\": %s, \"ex\": %s, \"ey\": %s, \"hx\": %s, \"hy\": %s}\n",
               jsonNumber(solution.finalState[0]).c_str(), jsonNumber(solution.finalState[1]).c_str(),
               jsonNumber(solution.finalState[2]).c_str(), jsonNumber(solution.finalState[3]).c_str(),
               jsonNumber(solution.finalState[4]).c_str());
    file.print("  },\n");
    // A warning, when present, is the array's single element. An empty warning gives an empty
    // array.
    file.print("  \"warnings\": [%s],\n", solution.warning.empty() ? "" : jsonString(solution.warning).c_str());
    file.print("  \"solver\": {\n");
    file.print("    \"guess\": \"%s\",\n", context.automaticGuess ? "automatic" : "given");
    file.print("    \"through_minimum_time\": %s,\n", throughMinimumTime ? "true" : "false");
    // Both values are cast because %d takes an int.
    file.print("    \"result_code\": %d,\n", static_cast<int>(solution.res));
    file.print("    \"evaluations\": %d,\n", static_cast<int>(solution.evaluations));
    file.print("    \"tolerance\": %s,\n", jsonNumber(context.rTol).c_str());
    std::string costates;
    // The separator goes before every value but the first, so the list has no trailing comma.
    for (const double value : solution.solution)
        costates += (costates.empty() ? "" : ", ") + jsonNumber(value);
    file.print("    \"costates\": [%s]\n", costates.c_str());
    file.print("  }\n");
    file.print("}\n");
    // The fault text is copied out while the file object still holds it.
    const bool written = file.commit();
    if (!written && fault)
        *fault = file.fault();
    return written;
}

} // namespace

std::string summaryFileName(const std::string& reportFileName) {
    const std::size_t slash = reportFileName.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts as an extension only after the last slash and not as the name's first
    // character. So "dir.d/report" gives "dir.d/report.json", and ".hidden" gives ".hidden.json".
    const std::size_t dot = reportFileName.rfind('.');
    const std::string stem =
        dot != std::string::npos && dot > nameStart ? reportFileName.substr(0, dot) : reportFileName;
    const std::string name = stem + ".json";
    // A report already named "x.json" would otherwise be its own summary, so it gets "x.json.json"
    // instead.
    return name == reportFileName ? reportFileName + ".json" : name;
}

bool writeSolutionReport(const LtProblemContext& context, const LtProblemDefinition& definition,
                         const std::array<double, 6>& scales, const LtProblemSolution& solution, std::string* fault) {
    // The lookup comes before the file is opened, so an unknown objective throws before any
    // temporary file is created.
    const char* objective = objectiveEntryOf(definition.objtype).reportName;
    TextOutputFile file(context.reportFilename);
    // The thrust-acceleration scale is the epsilon that theta is divided by below.
    const double epsilon = scales[UNIT_THRUST_ACCEL];
    // solution.solution holds the six costates at indices 0–5, printed as lambda_1 to lambda_6,
    // and theta at index 6.
    const double theta = solution.solution[6];
    file.print("<solution>\n");
    file.print("   <objective>%s</objective>\n", objective);
    file.print("   <constraint>%s</constraint>\n", constraintName(definition.constraintType));
    // The longitude is theta / epsilon, and the revolutions are that longitude over 2π. For
    // example, theta 0.5 with epsilon 0.01 gives 50 rad, which prints as 8.0 revs.
    file.print("   <longitude unit=rad>%f</longitude>\n", theta / epsilon);
    file.print("   <revs>%.1f</revs>\n", theta / epsilon / twoPi);
    file.print("   <tof unit=day>%.3f</tof>\n", solution.duration);
    file.print("   <dm unit=kg>%.3f<dm>\n", solution.dm);
    file.print("   <dv unit=m/s>%.3f</dv>\n", solution.dvcost);
    file.print("   <unknown>\n");
    for (int k = 0; k < 6; ++k)
        file.print("      <lambda_%d>%.8f</lambda_%d>\n", k + 1, solution.solution[k], k + 1);
    file.print("      <theta>%.8f</theta>\n", theta);
    file.print("   </unknown>\n");
    file.print("   <final_state>\n");
    file.print("      <sma>%.3f</sma>\n", solution.finalState[0]);
    file.print("      <ex>%.8f</ex>\n", solution.finalState[1]);
    file.print("      <ey>%.8f</ey>\n", solution.finalState[2]);
    file.print("      <hx>%.8f</hx>\n", solution.finalState[3]);
    file.print("      <hy>%.8f</hy>\n", solution.finalState[4]);
    file.print("   </final_state>\n");
    file.print("   <scale1>%g</scale1>\n", scales[UNIT_TIME_SCALE]);
    file.print("   <scale2>%g</scale2>\n", epsilon);
    // After the lines readers count on.
    if (!solution.warning.empty())
        file.print("   <warning>%s</warning>\n", solution.warning.c_str());
    // The same rule applies as in the summary: an epoch of 0.0 adds no line.
    if (definition.epoch != 0.0)
        file.print("   <epoch>%s</epoch>\n", isoDateText(definition.epoch).c_str());
    file.print("</solution>\n");
    // A report that fails returns here, so no summary is attempted for it.
    if (!file.commit()) {
        if (fault)
            *fault = file.fault();
        return false;
    }
    const std::string summary = summaryFileName(context.reportFilename);
    std::string summaryFault;
    if (writeSummary(summary, context, definition, solution, &summaryFault))
        return true;
    // When only the summary fails, the committed report stays in place, but the call returns
    // false. The fault then names the summary's path, followed by the summary's own fault text.
    if (fault)
        *fault = "its summary " + summary + ": " + summaryFault;
    return false;
}
