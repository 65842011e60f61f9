#include "problem/XmlProblemReader.hpp"

#include "messages/Messages.hpp"
#include "orbit/CalendarDate.hpp"
#include "orbit/Constants.hpp"
#include "orbit/SunDirection.hpp"

#include "problem/DOMTreeErrorReporter.hpp"
#include "problem/LtException.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/Objectives.hpp"
#include "problem/SystemErrorText.hpp"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

using xercesc::DOMElement;
using Message = XmlProblemReader::Message;
using Severity = Message::Severity;

// Locale of the library's messages.
constexpr const char* xmlLocale = "en_US";
using constants::standardGravity;
// The file gives Keplerian angles in degrees.
constexpr double degreesToRadians = constants::degree;
constexpr double keplerianMu = XmlProblemReader::keplerianMu;
// Equinoctial element sets of the file are built with a unit gravitational parameter.
constexpr double equinoctialMu = 1.0;
// Earth's equatorial radius (WGS-84), m: the reference radius when `dynamics` gives none.
constexpr double defaultRadius = 6378137.0;
constexpr double defaultJ2 = 0.0;
// Solver settings of an `ocp` section that leaves them out.
constexpr double defaultSolverTolerance = 1e-9;
constexpr std::int32_t defaultSolverIterations = 50;
constexpr std::int32_t defaultSolverVerbosity = 0;
constexpr std::int32_t defaultMaxAttempts = 5;
// A Cartesian target cannot be imposed by any terminal constraint; it counts as this many problems.
constexpr int cartesianTargetProblems = 100;
// The position on the target orbit is not imposed by any terminal constraint and not read: a Keplerian target is
// built at its pericentre (mean anomaly 0), an equinoctial one at true longitude 0.
constexpr double targetPosition = 0.0;
constexpr double targetMass = 0.0;
// Room for a DOM exception text.
constexpr XMLSize_t domMessageSize = 512;
// Longest piece of the file's text (a value, a name) shown in a message, bytes.
constexpr std::size_t excerptBytes = 40;
// Longest text of the XML library shown in a message, bytes; the library's texts may quote the document.
constexpr std::size_t libraryTextBytes = 200;
// Julian date of the origin of modified Julian dates, 1858-11-17T00:00Z; and the largest number shown as a date,
// the Julian date of 9999-12-31.
constexpr double modifiedJulianDateOrigin = 2400000.5;
constexpr double maxJulianDateShown = 5373483.5;
// Longest name of a file shown in a note of the console, bytes: the system's longest path.
constexpr std::size_t noteBytes = PATH_MAX;
// Significant digits of a value shown in a message, as printf's %g writes it.
constexpr int messageDigits = 6;

// Every element name the reader reads. Any other name below the root is reported with the one it most resembles.
// One line per section of the file.
// clang-format off
constexpr const char* knownTags[] = {
    "problem", "mode",
    "spacecraft", "mass", "thrust", "Isp",
    "dynamics", "mu", "j2", "radius", "eclipses",
    "ocp", "objective", "duration", "initguess", "max_attempts", "costate_sma", "costate_ex", "costate_ey", "costate_hx",
        "costate_hy", "costate_mass", "nrev", "terminal_constraint", "solver", "rtol", "max_iter", "verbose",
    "orbit", "target", "epoch", "sma", "ecc", "inc", "aop", "raan", "L", "ha", "hp", "ex", "ey", "hx", "hy",
        "x", "y", "z", "vx", "vy", "vz",
    "output", "ephemerides", "format", "density", "print_costate", "report",
};
// clang-format on

// --- Text -----------------------------------------------------------------------------------------------------------

std::string toUtf8(const XMLCh* text) {
    return DOMTreeErrorReporter::utf8(text);
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(const std::string& text, const char* name) {
    const std::size_t length = std::strlen(name);
    if (text.size() != length)
        return false;
    for (std::size_t k = 0; k < length; ++k)
        if (lowerAscii(text[k]) != lowerAscii(name[k]))
            return false;
    return true;
}

// Levenshtein distance between two names, ignoring the case of ASCII letters.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t substitution = diagonal + (lowerAscii(a[i - 1]) == lowerAscii(b[j - 1]) ? 0 : 1);
            diagonal = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, substitution});
        }
    }
    return row[b.size()];
}

// The known element name closest to `name`; the first of the list among equally close ones.
const char* nearestKnownTag(std::string_view name) {
    const char* nearest = knownTags[0];
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (const char* tag : knownTags) {
        const std::size_t distance = editDistance(name, tag);
        if (distance < best) {
            best = distance;
            nearest = tag;
        }
    }
    return nearest;
}

bool isKnownTag(const std::string& name) {
    return std::any_of(std::begin(knownTags), std::end(knownTags), [&](const char* tag) { return name == tag; });
}

// Characters that a message shows escaped (\u00a0): spaces that look like a plain one (no-break, the typographic
// spaces, the zero-width ones) and the control characters of the C1 set, which a terminal may take for commands.
bool isHiddenCharacter(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}

// The character of the two- or three-byte UTF-8 sequence at the start of the text, and its length; 0 for another.
std::pair<char32_t, std::size_t> multiByteCharacter(std::string_view text) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const auto continues = [&](std::size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
    if ((byte(0) & 0xE0) == 0xC0 && continues(1))
        return {static_cast<char32_t>(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F)), 2};
    if ((byte(0) & 0xF0) == 0xE0 && continues(1) && continues(2))
        return {static_cast<char32_t>(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F)), 3};
    return {0, 0};
}

// A piece of text as a message shows it: on one line (control characters escaped, and the characters that look like
// a space or none, isHiddenCharacter) and cut to `maxBytes` at a character boundary, so that the message stays valid
// UTF-8.
std::string excerpt(std::string_view text, std::size_t maxBytes = excerptBytes) {
    std::size_t length = text.size();
    const bool cut = length > maxBytes;
    if (cut) {
        length = maxBytes;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::string shown;
    const std::string_view kept = text.substr(0, length);
    for (std::size_t k = 0; k < kept.size();) {
        const unsigned char byte = static_cast<unsigned char>(kept[k]);
        char escaped[12];
        if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
            ++k;
            continue;
        }
        const auto [character, size] = multiByteCharacter(kept.substr(k));
        if (size > 0 && isHiddenCharacter(character)) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(character));
            shown += escaped;
            k += size;
            continue;
        }
        shown += kept[k];
        ++k;
    }
    return cut ? shown + "..." : shown;
}

std::string quoted(std::string_view text) {
    return "\"" + excerpt(text) + "\"";
}

std::string tagOf(const DOMElement* element) {
    return "<" + excerpt(toUtf8(element->getTagName())) + ">";
}

std::string libraryText(const XMLCh* text) {
    return excerpt(toUtf8(text), libraryTextBytes);
}

// A value in a message, as %g writes it in the C locale whatever the process locale.
std::string formatted(double value) {
    std::array<char, 32> buffer{};
    const std::to_chars_result written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, messageDigits);
    return std::string(buffer.data(), written.ptr);
}

// --- Values ---------------------------------------------------------------------------------------------------------

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A number of the file, or why its text is none.
struct Number {
    double value = 0.0;
    const char* fault = nullptr;
};

// The text without the white space around it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isXmlSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isXmlSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// A number is the whole text of its element, white space around it aside (the caller trims it), written in the C
// locale's form whatever the process locale (a decimal point, never a comma), and finite.
Number toNumber(std::string_view text) {
    // from_chars takes no plus sign; one written before an unsigned number is allowed.
    if (text.size() > 1 && text[0] == '+' && text[1] != '+' && text[1] != '-')
        text.remove_prefix(1);
    Number number;
    const char* end = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), end, number.value);
    if (read.ec == std::errc::invalid_argument || read.ptr != end)
        number.fault = "is not a number";
    else if (read.ec == std::errc::result_out_of_range)
        number.fault = "is out of range";
    else if (!std::isfinite(number.value))
        number.fault = "is not a finite number";
    return number;
}

// Truncated toward zero. A value outside the 32-bit range is clamped, since converting such a double to an integer is
// undefined.
std::int32_t toInteger(double value) {
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(value, lowest, highest));
}

bool toBoolean(const std::string& text) {
    return sameName(text, "yes") || sameName(text, "true");
}

// --- Look-ups -------------------------------------------------------------------------------------------------------

// The first element with the tag among all descendants of `under`, in document order; null when there is none or
// when `under` is itself missing.
const DOMElement* first(const DOMElement* under, const XMLCh* tag) {
    if (!under)
        return nullptr;
    const xercesc::DOMNodeList* found = under->getElementsByTagName(tag);
    return found->getLength() > 0 ? static_cast<const DOMElement*>(found->item(0)) : nullptr;
}

bool isInside(const DOMElement* element, const DOMElement* ancestor) {
    for (const xercesc::DOMNode* node = element->getParentNode(); node; node = node->getParentNode())
        if (node == ancestor)
            return true;
    return false;
}

// An attribute the element does not carry reads as the empty text.
std::string attributeOf(const DOMElement* element, const XMLCh* name) {
    return toUtf8(element->getAttribute(name));
}

// --- Messages -------------------------------------------------------------------------------------------------------

// The messages of one read, each with the place in the document it concerns, so that they can be given in the order
// of the file whatever the order in which the sections are read.
class Diagnostics {
public:
    // Numbers the elements of the parsed document in document order, the root first, and notes where each one's
    // content ends. Walked without recursion: a hostile file may nest elements deeper than the stack would allow.
    void setDocument(const DOMElement* root) {
        const DOMElement* element = root;
        while (element) {
            places_[element].start = elements_.size();
            elements_.push_back(element);
            if (const DOMElement* child = element->getFirstElementChild()) {
                element = child;
                continue;
            }
            // The element's content ends here, and so does that of every ancestor it is the last child of.
            places_[element].end = elements_.size() - 1;
            while (element != root && !element->getNextElementSibling()) {
                element = static_cast<const DOMElement*>(element->getParentNode());
                places_[element].end = elements_.size() - 1;
            }
            element = element == root ? nullptr : element->getNextElementSibling();
        }
    }

    // The elements of the document in document order.
    const std::vector<const DOMElement*>& elements() const { return elements_; }

    // A message about an element of the document, placed at its start; about the file as a whole, or something it
    // lacks, when null.
    void add(const DOMElement* about, Severity severity, std::string text, bool detail = false) {
        const auto place = places_.find(about);
        placed_.push_back({place == places_.end() ? 0 : 2 * place->second.start, {severity, std::move(text), detail}});
    }

    // A message that closes what is said about an element, placed after all its content.
    void addAfter(const DOMElement* about, Severity severity, std::string text) {
        const auto place = places_.find(about);
        placed_.push_back({place == places_.end() ? 0 : 2 * place->second.end + 1, {severity, std::move(text), false}});
    }

    // The messages in document order; those of one place in the order they were added.
    std::vector<Message> inDocumentOrder() {
        std::stable_sort(placed_.begin(), placed_.end(),
                         [](const Placed& a, const Placed& b) { return a.place < b.place; });
        std::vector<Message> messages;
        messages.reserve(placed_.size());
        for (Placed& placed : placed_)
            messages.push_back(std::move(placed.message));
        return messages;
    }

private:
    // The numbers of an element and of the last element inside it.
    struct Span {
        std::size_t start = 0;
        std::size_t end = 0;
    };
    // A message's place: twice the number of the element it is placed at, plus one after the element's content.
    struct Placed {
        std::size_t place;
        Message message;
    };
    std::vector<const DOMElement*> elements_;
    std::unordered_map<const DOMElement*, Span> places_;
    std::vector<Placed> placed_;
};

// --- Sections -------------------------------------------------------------------------------------------------------

// Whether a value may be left out of the file.
enum class Need { required, optional };

// One section of the file while it is read: the problems found in it are counted and its messages are placed at its
// element (at the start of the file when it has none).
struct Section {
    const char* name;
    const DOMElement* element;
    int problems = 0;
};

// Fills the records from the sections of a parsed problem file, in a fixed order whatever their order in the file.
class ProblemSections {
public:
    ProblemSections(const DOMElement* root, Diagnostics& diagnostics, LtProblemDefinition& definition,
                    LtProblemContext& context)
        : root_(root), diagnostics_(diagnostics), definition_(definition), context_(context) {}

    void read() {
        reportUnknownElements();
        readMode();
        readSpacecraft();
        readDynamics();
        readOcp();
        readInitialOrbit();
        readTarget();
        readOutput();
    }

private:
    // --- Messages

    // One warning per unknown name, at its first element; the root may have any name.
    void reportUnknownElements() {
        std::set<std::string> reported;
        const std::vector<const DOMElement*>& elements = diagnostics_.elements();
        for (std::size_t k = 1; k < elements.size(); ++k) {
            const std::string name = toUtf8(elements[k]->getTagName());
            if (isKnownTag(name) || !reported.insert(name).second)
                continue;
            const auto* parent = static_cast<const DOMElement*>(elements[k]->getParentNode());
            diagnostics_.add(elements[k], Severity::warning,
                             "unknown element " + tagOf(elements[k]) + " in " + tagOf(parent) +
                                 " ignored (did you mean <" + nearestKnownTag(name) + ">?)");
        }
    }

    // The unknown elements under `under` (the whole document when it is missing) that the warnings take for
    // misspellings of `tag`, as a hint for the error of its absence: " (is <thurst> a misspelling of <thrust>?)".
    std::string misspelling(const DOMElement* under, const std::string& tag) const {
        const std::vector<const DOMElement*>& elements = diagnostics_.elements();
        for (std::size_t k = 1; k < elements.size(); ++k) {
            const std::string name = toUtf8(elements[k]->getTagName());
            if (!isKnownTag(name) && tag == nearestKnownTag(name) && (!under || isInside(elements[k], under)))
                return " (is " + tagOf(elements[k]) + " a misspelling of <" + tag + ">?)";
        }
        return {};
    }

    // A counted problem of the section, shown under it with its name.
    void problem(Section& section, const std::string& text, int count = 1) {
        section.problems += count;
        diagnostics_.add(section.element, Severity::error, std::string(section.name) + ": " + text, true);
    }

    // The line that closes a section with problems, as the reader has always written it.
    void summarise(const Section& section, bool withCount) {
        if (section.problems == 0)
            return;
        std::string text = std::string("An error occured when reading ") + section.name;
        if (withCount)
            text += " (" + std::to_string(section.problems) + ")";
        diagnostics_.addAfter(section.element, Severity::error, text);
    }

    // The first `tag` element under `under` (see first). A second one is an error naming the element, placed at it
    // and counted as a problem of `counted` when given: the reader would read the first and drop the other unseen.
    // Reported once per element and tag.
    const DOMElement* single(const DOMElement* under, const XMLCh* tag, Section* counted = nullptr) {
        if (!under)
            return nullptr;
        const xercesc::DOMNodeList* found = under->getElementsByTagName(tag);
        if (found->getLength() == 0)
            return nullptr;
        if (found->getLength() > 1 && duplicates_.insert({under, toUtf8(tag)}).second) {
            const std::string text = "<" + toUtf8(tag) + "> given " + std::to_string(found->getLength()) +
                                     " times in " + tagOf(under) + ": give it once";
            const auto* second = static_cast<const DOMElement*>(found->item(1));
            if (counted)
                ++counted->problems;
            diagnostics_.add(second, Severity::error, counted ? std::string(counted->name) + ": " + text : text,
                             counted != nullptr);
        }
        return static_cast<const DOMElement*>(found->item(0));
    }

    // The text of the first `tag` element under the section's element, as single finds it; nothing without one.
    std::optional<std::string> textIn(Section& section, const XMLCh* tag) {
        const DOMElement* element = single(section.element, tag, &section);
        if (!element)
            return std::nullopt;
        return toUtf8(element->getTextContent());
    }

    // The number in the first `tag` element of the section, its problems counted there. Nothing when the element is
    // missing (a problem when the value is required) or when its text is not a number (always a problem).
    std::optional<double> number(Section& section, const XMLCh* tag, Need need = Need::required) {
        const std::optional<std::string> text = textIn(section, tag);
        if (!text) {
            if (need == Need::required)
                problem(section, "no " + toUtf8(tag) + " element" + misspelling(section.element, toUtf8(tag)));
            return std::nullopt;
        }
        const std::string_view written = trimmed(*text);
        const Number number = toNumber(written);
        if (number.fault) {
            problem(section, toUtf8(tag) + " " + quoted(written) + " " + number.fault);
            return std::nullopt;
        }
        return number.value;
    }

    // The orbit representation of a name; an unknown name is an error that ends the read.
    DYNAMICALMODEL_TYPE representation(const DOMElement* about, const std::string& name) {
        if (sameName(name, "CARTESIAN"))
            return D_CARTESIAN;
        if (sameName(name, "EQUINOCTIAL"))
            return D_EQUINOCTIAL;
        if (sameName(name, "KEPLERIAN"))
            return D_KEPLERIAN;
        stop(about, "Orbit type is not properly defined: " + excerpt(name) + " {CARTESIAN, EQUINOCTIAL, KEPLERIAN}");
    }

    TerminalConstraintType constraint(const DOMElement* about, const std::string& name) {
        struct Named {
            const char* name;
            TerminalConstraintType type;
        };
        static constexpr Named constraints[] = {{"ORBIT", C_ORBIT},
                                                {"ENERGY", C_ENERGY},
                                                {"SMA_ECC_INC", C_SMA_ECC_INC},
                                                {"SMA_ECC_INC_AOP", C_SMA_ECC_INC_AOP},
                                                {"SMA_ECC_INC_RAAN", C_SMA_ECC_INC_RAAN}};
        // The report writes the names with a C_ in front (C_ORBIT): those are taken too.
        const std::string bare = name.size() > 2 && sameName(name.substr(0, 2), "C_") ? name.substr(2) : name;
        for (const Named& named : constraints)
            if (sameName(bare, named.name))
                return named.type;
        stop(about, "Target/type type is not properly defined: " + excerpt(name) +
                        " {ORBIT, ENERGY, SMA_ECC_INC, C_SMA_ECC_INC_AOP, SMA_ECC_INC_RAAN}");
    }

    // Records the error and ends the read with it; the exception's text keeps the line end it has always had.
    [[noreturn]] void stop(const DOMElement* about, const std::string& text) {
        diagnostics_.add(about, Severity::error, text);
        throw LtException((text + "\n").c_str());
    }

    // --- Sections

    void readMode() {
        const DOMElement* mode = single(root_, u"mode");
        if (!mode)
            return;
        const std::string value = attributeOf(mode, u"value");
        context_.simulationMode = sameName(value, "Simulation");
        context_.optimisationMode = sameName(value, "Optimisation");
        if (!context_.simulationMode && !context_.optimisationMode)
            diagnostics_.add(mode, Severity::error, "Mode/value type is not defined {Simulation, Optimisation}");
    }

    // A file without a spacecraft lacks its three values and is reported as such.
    void readSpacecraft() {
        Section section{"spacecraft", single(root_, u"spacecraft")};
        SpacecraftData& vehicle = definition_.spacecraft;
        if (section.element)
            vehicle.name = attributeOf(section.element, u"name");
        if (const auto thrust = number(section, u"thrust"))
            vehicle.propulsion.Fth = *thrust;
        if (const auto isp = number(section, u"Isp"))
            vehicle.propulsion.g0Isp = *isp * standardGravity;
        if (const auto mass = number(section, u"mass")) {
            vehicle.mass = *mass;
            definition_.state0.mass = vehicle.mass;
        }
        summarise(section, false);
    }

    // A file without dynamics lacks μ and is reported as such; its J2 and radius keep the definition's values.
    void readDynamics() {
        Section section{"dynamics", single(root_, u"dynamics")};
        if (const auto mu = number(section, u"mu"))
            definition_.mu = *mu;
        if (section.element) {
            definition_.cj2 = number(section, u"j2", Need::optional).value_or(defaultJ2);
            definition_.radius = number(section, u"radius", Need::optional).value_or(defaultRadius);
        }
        readEclipses(section);
        summarise(section, false);
    }

    // Eclipses are off unless asked for with yes (or true), and then need the start epoch to place the Sun. Only yes,
    // true, no and false are read: a mistyped word would otherwise turn them off unnoticed.
    void readEclipses(Section& dynamics) {
        const std::optional<std::string> text = textIn(dynamics, u"eclipses");
        if (!text)
            return;
        const std::string written(trimmed(*text));
        if (!toBoolean(written) && !sameName(written, "no") && !sameName(written, "false")) {
            problem(dynamics, "eclipses " + quoted(written) + " is neither yes nor no");
            return;
        }
        definition_.eclipses = toBoolean(written);
        if (definition_.eclipses && !first(first(root_, u"orbit"), u"epoch"))
            problem(dynamics, "eclipses need the start epoch: give <epoch> in <orbit>");
    }

    // The parts of the ocp section are looked for in the whole file; the section itself may be missing.
    void readOcp() {
        Section section{"ocp", single(root_, u"ocp")};
        if (section.element)
            readObjective(section);
        readInitialGuess(section);
        readTerminalConstraint(section);
        readSolver(section);
        summarise(section, false);
    }

    // The objective attribute (registered names, problem/Objectives.hpp, as the problem file writes them or as the
    // solution report does), and the time of flight an objective that imposes it is given in <duration> (days; the
    // unit attribute, when present, says so). Without the attribute the objective is the first registered one. An
    // <objective> element would be left unread and the transfer solved for the first objective: it is an error.
    void readObjective(Section& ocp) {
        if (const DOMElement* element = first(root_, u"objective"))
            problem(ocp, "the objective is an attribute of <ocp>, not an element: write <ocp objective=\"" +
                             excerpt(std::string(trimmed(toUtf8(element->getTextContent())))) +
                             "\"> (" + objectiveNameList(&ObjectiveEntry::fileName, ", ", " or ") + ")");
        const std::string written(trimmed(attributeOf(ocp.element, u"objective")));
        const std::vector<ObjectiveEntry>& objectives = registeredObjectives();
        const auto named = std::find_if(objectives.begin(), objectives.end(), [&](const ObjectiveEntry& entry) {
            return written.empty() ? &entry == &objectives.front()
                                   : sameName(written, entry.fileName) || sameName(written, entry.reportName);
        });
        if (named == objectives.end()) {
            problem(ocp, "objective " + quoted(written) + " is neither " +
                             objectiveNameList(&ObjectiveEntry::fileName, ", ", " nor "));
            return;
        }
        definition_.objtype = named->code;
        const auto duration = number(ocp, u"duration", named->imposesDuration ? Need::required : Need::optional);
        if (!duration)
            return;
        const DOMElement* element = first(ocp.element, u"duration");
        const std::string unit(trimmed(attributeOf(element, u"unit")));
        if (!unit.empty() && !sameName(unit, "day")) {
            problem(ocp, "duration unit " + quoted(unit) + " is not day");
            return;
        }
        if (!named->imposesDuration) {
            const auto imposing = std::find_if(objectives.begin(), objectives.end(),
                                               [](const ObjectiveEntry& entry) { return entry.imposesDuration; });
            diagnostics_.add(element, Severity::warning,
                             std::string("ocp: a duration is ignored by a ") + named->fileName +
                                 " objective (objective=\"" + imposing->fileName + "\" uses it)");
            return;
        }
        if (!(*duration > 0.0)) {
            problem(ocp, "duration " + formatted(*duration) + " days is not positive");
            return;
        }
        definition_.transferDuration = *duration;
    }

    // A required part of the ocp section that is missing is reported, counted, and its settings keep the context's
    // values.
    void missingOcpPart(Section& ocp, const char* tag) {
        problem(ocp,
                std::string("no ") + tag + " element, its settings keep their defaults" + misspelling(nullptr, tag));
    }

    // Without an initguess element, or with one marked automatic, the solver builds its own starting points.
    void readInitialGuess(Section& ocp) {
        Section section{"initguess", single(root_, u"initguess")};
        if (!section.element || toBoolean(attributeOf(section.element, u"automatic"))) {
            context_.automaticGuess = true;
            return;
        }
        context_.initGuessMultiStart = toBoolean(attributeOf(section.element, u"allow_multi_start"));
        const auto attempts = number(section, u"max_attempts", Need::optional);
        context_.initGuessMultiStartMaxAttempts = attempts ? std::max(1, toInteger(*attempts)) : defaultMaxAttempts;

        static constexpr const XMLCh* costateTags[] = {u"costate_sma", u"costate_ex", u"costate_ey",
                                                       u"costate_hx",  u"costate_hy", u"costate_mass"};
        for (std::size_t k = 0; k < std::size(costateTags); ++k)
            if (const auto costate = number(section, costateTags[k]))
                context_.initguess[k] = *costate;
        // The guess of the scaled final longitude θ, kept as written.
        if (const auto theta = number(section, u"nrev")) {
            context_.initguess[6] = *theta;
            context_.initguess_duration = *theta;
        }
        ocp.problems += section.problems;
    }

    void readTerminalConstraint(Section& ocp) {
        const DOMElement* element = single(root_, u"terminal_constraint");
        if (!element)
            return missingOcpPart(ocp, "terminal_constraint");
        definition_.constraintType = constraint(element, attributeOf(element, u"type"));
    }

    // Without a solver element its settings keep their defaults, which solve: a warning says so.
    void readSolver(Section& ocp) {
        Section section{"solver", single(root_, u"solver")};
        if (!section.element) {
            diagnostics_.add(ocp.element, Severity::warning,
                             "ocp: no solver element: rtol " + formatted(context_.rTol) + " and max_iter " +
                                 std::to_string(context_.maxIter) + " are used" + misspelling(nullptr, "solver"));
            return;
        }
        context_.rTol = number(section, u"rtol", Need::optional).value_or(defaultSolverTolerance);
        const auto iterations = number(section, u"max_iter", Need::optional);
        context_.maxIter = iterations ? toInteger(*iterations) : defaultSolverIterations;
        const auto verbosity = number(section, u"verbose", Need::optional);
        context_.verbose = verbosity ? toInteger(*verbosity) : defaultSolverVerbosity;
        ocp.problems += section.problems;
    }

    void readInitialOrbit() {
        Section section{"orbit", single(root_, u"orbit")};
        if (!section.element) {
            diagnostics_.add(nullptr, Severity::error,
                             "No orbit element: the problem has no initial orbit" + misspelling(nullptr, "orbit"));
            return;
        }
        const DYNAMICALMODEL_TYPE type = representation(section.element, attributeOf(section.element, u"type"));
        const State::Elements v = readElements(section, type, true);
        std::optional<State> cartesian;
        if (type == D_CARTESIAN && section.problems == 0) {
            cartesian = State::fromCartesian(v, definition_.spacecraft.mass, definition_.mu);
            if (!cartesian)
                problem(section, "position and velocity describe no ellipse for mu = " + formatted(definition_.mu));
        }
        readEpoch(section);
        summarise(section, true);
        if (section.problems > 0)
            return;
        switch (type) {
        case D_EQUINOCTIAL:
            definition_.state0 =
                State::fromEquinoctial(v[0], v[1], v[2], v[3], v[4], v[5], definition_.spacecraft.mass, equinoctialMu);
            break;
        case D_KEPLERIAN:
            definition_.state0 = State(v[0], v[1], v[2], v[3], v[4], v[5], nullptr, keplerianMu);
            definition_.state0.mass = definition_.spacecraft.mass;
            break;
        default:
            definition_.state0 = *cartesian;
            break;
        }
    }

    // The start epoch, optional: a UTC date and time in ISO 8601, kept as its Julian date. It places the Sun and serves
    // nothing else, so only with eclipses on must it lie where the Sun's position is known (the dynamics section, and
    // with it the eclipses, is read first).
    void readEpoch(Section& orbit) {
        const std::optional<std::string> text = textIn(orbit, u"epoch");
        if (!text)
            return;
        const std::string_view written = trimmed(*text);
        const DateReading reading = readIsoDate(written);
        if (!reading.fault.empty())
            return problem(orbit, "epoch " + quoted(written) + " " + reading.fault + dateOfNumber(written));
        const double julianDate = makeEpoch(reading.date).julianDay;
        if (definition_.eclipses && !sunDirectionCovers(julianDate))
            return problem(orbit, "epoch " + quoted(written) +
                                      " is outside the span of the Sun's position for eclipses, " + sunDirectionSpan());
        definition_.epoch = julianDate;
    }

    // For an epoch written as a number, the date it stands for as a modified Julian date (below the Julian date of
    // the MJD's origin) or else as a Julian date: " (as an MJD, 61119.6 is 2026-03-20T14:24:00.000Z)".
    static std::string dateOfNumber(std::string_view written) {
        const Number number = toNumber(written);
        if (number.fault || !(number.value > 0.0) || number.value > maxJulianDateShown)
            return {};
        const bool modified = number.value < modifiedJulianDateOrigin;
        return std::string(" (as ") + (modified ? "an MJD, " : "a Julian date, ") + formatted(number.value) + " is " +
               isoDateText(modified ? number.value + modifiedJulianDateOrigin : number.value) + ")";
    }

    void readTarget() {
        Section section{"target", single(root_, u"target")};
        if (!section.element) {
            diagnostics_.add(nullptr, Severity::error,
                             "No target element: the problem has no target orbit" + misspelling(nullptr, "target"));
            return;
        }
        const DYNAMICALMODEL_TYPE type = representation(section.element, attributeOf(section.element, u"type"));
        State::Elements v{};
        if (type == D_CARTESIAN)
            problem(section, "a Cartesian target cannot be imposed by any terminal constraint",
                    cartesianTargetProblems);
        else
            v = readElements(section, type, false);
        summarise(section, true);
        if (section.problems > 0)
            return;
        if (type == D_EQUINOCTIAL)
            definition_.statef =
                State::fromEquinoctial(v[0], v[1], v[2], v[3], v[4], targetPosition, targetMass, equinoctialMu);
        else
            definition_.statef = State(v[0], v[1], v[2], v[3], v[4], targetPosition, nullptr, keplerianMu);
    }

    // The elements of an orbit or target section in the order of its representation, checked to describe an ellipse.
    // The sixth element, the position on the orbit, is read only when `withPosition` is set.
    State::Elements readElements(Section& section, DYNAMICALMODEL_TYPE type, bool withPosition) {
        State::Elements v{};
        auto read = [&](const XMLCh* tag, double& value) {
            const auto read = number(section, tag);
            if (read)
                value = *read;
            return read.has_value();
        };
        // The last tag of each list below names the position on the orbit, read only when asked for.
        const std::size_t skippedTags = withPosition ? 0 : 1;
        switch (type) {
        case D_KEPLERIAN: {
            readShape(section, v[0], v[1]);
            static constexpr const XMLCh* angleTags[] = {u"inc", u"aop", u"raan", u"L"};
            for (std::size_t k = 0; k < std::size(angleTags) - skippedTags; ++k)
                if (read(angleTags[k], v[2 + k]))
                    v[2 + k] *= degreesToRadians;
            break;
        }
        case D_EQUINOCTIAL: {
            if (read(u"sma", v[0]) && v[0] <= 0.0)
                problem(section, "sma = " + formatted(v[0]) + " is not positive");
            static constexpr const XMLCh* elementTags[] = {u"ex", u"ey", u"hx", u"hy", u"L"};
            for (std::size_t k = 0; k < std::size(elementTags) - skippedTags; ++k)
                read(elementTags[k], v[1 + k]);
            const double e = std::hypot(v[1], v[2]);
            if (e >= 1.0)
                problem(section, "ex = " + formatted(v[1]) + " and ey = " + formatted(v[2]) +
                                     " give an eccentricity of " + formatted(e) + ", not below 1");
            break;
        }
        default: {
            static constexpr const XMLCh* cartesianTags[] = {u"x", u"y", u"z", u"vx", u"vy", u"vz"};
            for (std::size_t k = 0; k < v.size(); ++k)
                read(cartesianTags[k], v[k]);
            break;
        }
        }
        return v;
    }

    // Semi-major axis and eccentricity of a Keplerian section, from `sma` and `ecc` or, without `sma`, from the
    // apoapsis and periapsis altitudes `ha` and `hp` above the central body's radius.
    void readShape(Section& section, double& a, double& e) {
        if (first(section.element, u"sma")) {
            if (const auto sma = number(section, u"sma")) {
                a = *sma;
                if (a <= 0.0)
                    problem(section, "sma = " + formatted(a) + " is not positive");
            }
            if (const auto eccentricity = number(section, u"ecc")) {
                e = *eccentricity;
                if (e < 0.0 || e >= 1.0)
                    problem(section, "ecc = " + formatted(e) + " is not in [0, 1)");
            }
            return;
        }
        // A missing altitude counts as 0 in the comparison below, as it always has.
        auto altitude = [&](const XMLCh* tag) {
            const auto h = number(section, tag);
            if (h && *h < 0.0)
                problem(section, toUtf8(tag) + " = " + formatted(*h) + " is negative");
            return h.value_or(0.0);
        };
        const double ha = altitude(u"ha");
        const double hp = altitude(u"hp");
        if (hp > ha)
            problem(section, "hp = " + formatted(hp) + " is above ha = " + formatted(ha));
        else if (hp + definition_.radius <= 0.0)
            problem(section, "hp = " + formatted(hp) + " gives no ellipse around a body of radius " +
                                 formatted(definition_.radius));
        // Halves first: the sum of two large altitudes would overflow.
        a = 0.5 * ha + 0.5 * hp + definition_.radius;
        e = (ha - hp) / (2.0 * a);
        // An apoapsis so far that the eccentricity rounds to 1 describes no ellipse either.
        if (section.problems == 0 && e >= 1.0)
            problem(section, "ha = " + formatted(ha) + " and hp = " + formatted(hp) +
                                 " give an eccentricity that rounds to 1: no ellipse");
    }

    void readOutput() {
        Section section{"output", single(root_, u"output")};
        if (!section.element)
            return;
        if (const DOMElement* ephemerides = single(section.element, u"ephemerides", &section)) {
            context_.outputFilename = attributeOf(ephemerides, u"filename");
            note(section, "filename: " + excerpt(context_.outputFilename, noteBytes));
            if (const DOMElement* format = single(section.element, u"format", &section))
                context_.outputFormat = representation(format, toUtf8(format->getTextContent()));
            if (const auto density = number(section, u"density", Need::optional))
                context_.outputNbOfPoints = toInteger(*density);
            const auto costates = textIn(section, u"print_costate");
            if (costates)
                note(section, "print_costate: " + excerpt(*costates, noteBytes));
            context_.outputCostates = costates ? toBoolean(*costates) : true;
        }
        if (const DOMElement* report = single(section.element, u"report", &section)) {
            context_.reportFilename = attributeOf(report, u"filename");
            note(section, "report  : " + excerpt(context_.reportFilename, noteBytes));
        }
    }

    void note(const Section& section, std::string text) {
        diagnostics_.add(section.element, Severity::note, std::move(text), true);
    }

    const DOMElement* root_;
    // The (element, tag) pairs whose duplicates were reported.
    std::set<std::pair<const DOMElement*, std::string>> duplicates_;
    Diagnostics& diagnostics_;
    LtProblemDefinition& definition_;
    LtProblemContext& context_;
};

// --- File -----------------------------------------------------------------------------------------------------------

// The full path of a file without links, or the path as given when the system cannot resolve it.
std::string fullPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string full(resolved);
    std::free(resolved);
    return full;
}

// The whole content of the problem file, or nothing after a message. Only a regular file is read: a directory, a
// device or a pipe is refused before it is opened, so that reading can neither block nor run on.
std::optional<std::string> readProblemFile(const std::string& path, Diagnostics& diagnostics) {
    // The name as the system reads it, up to a NUL.
    const std::string shown = path.c_str();
    auto refuse = [&](const std::string& reason) {
        diagnostics.add(nullptr, Severity::fatal, "Cannot read problem file \"" + shown + "\": " + reason);
        return std::nullopt;
    };
    // The system would read the name only up to the NUL, that is another file.
    if (path.size() != shown.size())
        return refuse("its name holds a NUL character");
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return refuse(systemErrorText(errno));
    if (S_ISDIR(status.st_mode))
        return refuse("it is a directory");
    if (!S_ISREG(status.st_mode))
        return refuse("not a regular file");
    if (status.st_size > XmlProblemReader::maxFileBytes)
        return refuse(std::to_string(status.st_size) + " bytes, more than the " +
                      std::to_string(XmlProblemReader::maxFileBytes) + " accepted");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return refuse(systemErrorText(errno));
    // One byte more than accepted, to notice a file that grew since it was examined.
    std::string content(static_cast<std::size_t>(XmlProblemReader::maxFileBytes) + 1, '\0');
    const std::size_t length = std::fread(content.data(), 1, content.size(), file);
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (failed)
        return refuse(systemErrorText(readError));
    if (length > static_cast<std::size_t>(XmlProblemReader::maxFileBytes))
        return refuse("more than the " + std::to_string(XmlProblemReader::maxFileBytes) + " bytes accepted");
    content.resize(length);
    return content;
}

// A parser that reads the document it is given and nothing else: no external DTD, entity or schema is opened (an
// external entity is a fatal error), and entity expansion is limited so that nested or repeated internal entities
// cannot take unbounded time or memory.
class HardenedParser {
public:
    explicit HardenedParser(DOMTreeErrorReporter& reporter) {
        security_.setEntityExpansionLimit(XmlProblemReader::entityExpansionLimit);
        parser_.setErrorHandler(&reporter);
        parser_.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
        parser_.setDoNamespaces(false);
        parser_.setDoSchema(false);
        parser_.setLoadSchema(false);
        parser_.setDoXInclude(false);
        parser_.setLoadExternalDTD(false);
        parser_.setDisableDefaultEntityResolution(true);
        parser_.setCreateEntityReferenceNodes(false);
        parser_.setSecurityManager(&security_);
    }

    xercesc::XercesDOMParser& parser() { return parser_; }

private:
    xercesc::SecurityManager security_;
    xercesc::XercesDOMParser parser_;
};

// Parses the content; the text of the exception that stopped the parse, if one did.
std::optional<std::string> parse(xercesc::XercesDOMParser& parser, const std::string& content,
                                 const std::string& path) {
    try {
        const xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(content.data()), content.size(),
                                                path.c_str());
        parser.parse(source);
        return std::nullopt;
    } catch (const xercesc::OutOfMemoryException&) {
        return "OutOfMemoryException";
    } catch (const xercesc::XMLException& exception) {
        return "An error occurred during parsing: " + libraryText(exception.getMessage());
    } catch (const xercesc::DOMException& exception) {
        std::string text = "DOM Error during parsing: '" + std::string(path.c_str()) +
                           "', DOMException code is: " + std::to_string(static_cast<int>(exception.code));
        XMLCh message[domMessageSize];
        if (xercesc::DOMImplementation::loadDOMExceptionMsg(exception.code, message, domMessageSize - 1))
            text += ": " + libraryText(message);
        return text;
    } catch (...) {
        return std::string("An error occurred during parsing");
    }
}

// Parses the file and reads its sections into the records, with the messages of both.
void readDocument(const std::string& path, LtProblemDefinition& definition, LtProblemContext& context,
                  Diagnostics& diagnostics) {
    const std::optional<std::string> content = readProblemFile(path, diagnostics);
    if (!content)
        return;
    DOMTreeErrorReporter reporter;
    HardenedParser hardened(reporter);
    const std::optional<std::string> stopped = parse(hardened.parser(), *content, path);
    // The parser's first error explains a stopped parse best; it is enough for the user to mend the file.
    if (const auto& error = reporter.firstError()) {
        diagnostics.add(nullptr, Severity::fatal,
                        "Cannot parse problem file \"" + error->file + "\": line " + std::to_string(error->line) +
                            ", column " + std::to_string(error->column) + ": " +
                            excerpt(error->message, libraryTextBytes));
        return;
    }
    if (stopped) {
        diagnostics.add(nullptr, Severity::fatal, *stopped);
        return;
    }
    const xercesc::DOMDocument* document = hardened.parser().getDocument();
    const DOMElement* root = document ? document->getDocumentElement() : nullptr;
    if (!root) {
        diagnostics.add(nullptr, Severity::fatal,
                        "Cannot parse problem file \"" + std::string(path.c_str()) + "\": no root element");
        return;
    }
    try {
        diagnostics.setDocument(root);
        ProblemSections(root, diagnostics, definition, context).read();
    } catch (const xercesc::DOMException& exception) {
        // Also catches the XPath kind, which derives from it.
        diagnostics.add(nullptr, Severity::error,
                        "An error occurred during processing of the XPath expression. Msg is: " +
                            libraryText(exception.getMessage()));
    }
}

// The XML library's one initialisation in the process, on the first read: empty when it is ready, else why not.
// The library keeps a count of initialisations, but Initialize and Terminate themselves must not run while another
// thread uses it; a function-local static is initialised once, and other threads wait for it. The library is never
// terminated: a read may still run on another thread while the process exits (a daemon thread of the interpreter),
// and the system takes its memory back at exit (it stays reachable from the library's statics, so leak checkers do
// not count it).
const std::string& xmlLibraryFailure() {
    static const std::string failure = []() -> std::string {
        try {
            xercesc::XMLPlatformUtils::Initialize(xmlLocale);
            return {};
        } catch (const xercesc::XMLException& exception) {
            return "Error during Xerces Initialization. Exception message: " + libraryText(exception.getMessage());
        } catch (...) {
            return "Error during Xerces Initialization";
        }
    }();
    return failure;
}

} // namespace

bool XmlProblemReader::read(const std::string& path, LtProblemDefinition& definition, LtProblemContext& context) {
    messages_.clear();
    if (path.empty())
        return false;
    context.reportFilename.clear();
    context.outputFilename.clear();
    context.problemFile = fullPath(path);
    context.outputFormat = D_EQUINOCTIAL;
    context.outputNbOfPoints = -1;

    Diagnostics diagnostics;
    // Without the library nothing can be parsed.
    if (const std::string& failure = xmlLibraryFailure(); !failure.empty()) {
        diagnostics.add(nullptr, Severity::fatal, failure);
        messages_ = diagnostics.inDocumentOrder();
        return false;
    }
    // The errors that end a read are among the messages; they are not to be said when they are raised.
    const LtException::Silence quiet;
    try {
        readDocument(path, definition, context, diagnostics);
    } catch (const LtException&) {
        messages_ = diagnostics.inDocumentOrder();
        throw;
    }
    messages_ = diagnostics.inDocumentOrder();
    return std::none_of(messages_.begin(), messages_.end(), [](const Message& message) {
        return message.severity == Severity::fatal || message.severity == Severity::error;
    });
}

void XmlProblemReader::sayMessages() const {
    for (const Message& message : messages_) {
        const MessageLevel level = message.severity == Severity::fatal     ? MessageLevel::fatal
                                   : message.severity == Severity::error   ? MessageLevel::error
                                   : message.severity == Severity::warning ? MessageLevel::warning
                                                                           : MessageLevel::info;
        const char* lead = message.detail ? "   " : message.severity == Severity::warning ? "warning: " : "";
        say(level, "%s%s\n", lead, message.text.c_str());
    }
}
