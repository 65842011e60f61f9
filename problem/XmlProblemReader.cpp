#include "problem/XmlProblemReader.hpp"

#include "problem/DOMTreeErrorReporter.hpp"
#include "problem/LtException.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>

namespace {

using xercesc::DOMElement;

// Locale of the library's messages.
constexpr const char* xmlLocale = "en_US";
// Standard gravity, m/s²: turns a specific impulse in seconds into an exhaust velocity.
constexpr double standardGravity = 9.80665;
// π/180: the file gives Keplerian angles in degrees.
constexpr double degreesToRadians = 0.017453292519943295;
// Gravitational parameter (m³/s²) that Keplerian element sets of the file are built with.
constexpr double keplerianMu = 3.9860064e14;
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
constexpr int messageSize = 1024;
// Room for a DOM exception text.
constexpr XMLSize_t domMessageSize = 512;

// --- Text -----------------------------------------------------------------------------------------------------------

// The library's text as UTF-8, the encoding of the records' strings.
std::string toUtf8(const XMLCh* text) {
    if (!text || !*text)
        return {};
    const xercesc::TranscodeToStr utf8(text, "UTF-8");
    return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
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

// --- Values ---------------------------------------------------------------------------------------------------------

double toNumber(const std::string& text) {
    return std::atof(text.c_str());
}

// Truncated toward zero. A value outside the 32-bit range is clamped and NaN gives 0, since converting such a double
// to an integer is undefined.
std::int32_t toInteger(const std::string& text) {
    const double value = toNumber(text);
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(value, lowest, highest));
}

bool toBoolean(const std::string& text) {
    return sameName(text, "yes") || sameName(text, "true");
}

// The orbit representation of a name; an unknown name ends the read.
DYNAMICALMODEL_TYPE toRepresentation(const std::string& name) {
    if (sameName(name, "CARTESIAN"))
        return D_CARTESIAN;
    if (sameName(name, "EQUINOCTIAL"))
        return D_EQUINOCTIAL;
    if (sameName(name, "KEPLERIAN"))
        return D_KEPLERIAN;
    char message[messageSize];
    std::snprintf(message, sizeof message,
                  "Orbit type is not properly defined: %s {CARTESIAN, EQUINOCTIAL, KEPLERIAN}\n", name.c_str());
    throw LtException(message);
}

TerminalConstraintType toConstraint(const std::string& name) {
    struct Named {
        const char* name;
        TerminalConstraintType type;
    };
    static constexpr Named constraints[] = {{"ORBIT", C_ORBIT},
                                            {"ENERGY", C_ENERGY},
                                            {"SMA_ECC_INC", C_SMA_ECC_INC},
                                            {"SMA_ECC_INC_AOP", C_SMA_ECC_INC_AOP},
                                            {"SMA_ECC_INC_RAAN", C_SMA_ECC_INC_RAAN}};
    for (const Named& constraint : constraints)
        if (sameName(name, constraint.name))
            return constraint.type;
    char message[messageSize];
    std::snprintf(message, sizeof message,
                  "Target/type type is not properly defined: %s {ORBIT, ENERGY, SMA_ECC_INC, C_SMA_ECC_INC_AOP, "
                  "SMA_ECC_INC_RAAN}\n",
                  name.c_str());
    throw LtException(message);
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

// All the text inside the first element with the tag under `under`; nothing when there is no such element.
std::optional<std::string> textOf(const DOMElement* under, const XMLCh* tag) {
    const DOMElement* element = first(under, tag);
    if (!element)
        return std::nullopt;
    return toUtf8(element->getTextContent());
}

// An attribute the element does not carry reads as the empty text.
std::string attributeOf(const DOMElement* element, const XMLCh* name) {
    return toUtf8(element->getAttribute(name));
}

// --- Sections -------------------------------------------------------------------------------------------------------

// The six values of an orbit section in the order of its representation, with the problems found reading them.
struct OrbitElements {
    std::array<double, 6> values{};
    int problems = 0;
};

// Fills the records from the sections of a parsed problem file, in a fixed order whatever their order in the file.
class ProblemSections {
public:
    ProblemSections(const DOMElement* root, LtProblemDefinition& definition, LtProblemContext& context)
        : root_(root), definition_(definition), context_(context) {}

    // True when the mode and the spacecraft were read without error.
    bool read() {
        int errors = readMode();
        errors += readSpacecraft();
        readDynamics();
        readOcp();
        readInitialOrbit();
        readTarget();
        readOutput();
        return errors == 0;
    }

private:
    int readMode() {
        const DOMElement* mode = first(root_, u"mode");
        if (!mode)
            return 0;
        const std::string value = attributeOf(mode, u"value");
        context_.simulationMode = sameName(value, "Simulation");
        context_.optimisationMode = sameName(value, "Optimisation");
        if (context_.simulationMode || context_.optimisationMode)
            return 0;
        std::printf("Mode/value type is not defined {Simulation, Optimisation}\n");
        return 1;
    }

    // A file without a spacecraft lacks its three values and is reported as such.
    int readSpacecraft() {
        const DOMElement* spacecraft = first(root_, u"spacecraft");
        SpacecraftData& vehicle = definition_.spacecraft;
        if (spacecraft)
            vehicle.name = attributeOf(spacecraft, u"name");
        int errors = 0;
        if (const auto thrust = textOf(spacecraft, u"thrust"))
            vehicle.propulsion.Fth = toNumber(*thrust);
        else
            ++errors;
        if (const auto isp = textOf(spacecraft, u"Isp"))
            vehicle.propulsion.g0Isp = toNumber(*isp) * standardGravity;
        else
            ++errors;
        if (const auto mass = textOf(spacecraft, u"mass")) {
            vehicle.mass = toNumber(*mass);
            definition_.state0.mass = vehicle.mass;
        } else {
            ++errors;
        }
        if (errors > 0)
            std::printf("An error occured when reading spacecraft\n");
        return errors;
    }

    // A file without dynamics lacks μ and is reported as such; its J2 and radius keep the definition's values.
    void readDynamics() {
        const DOMElement* dynamics = first(root_, u"dynamics");
        if (const auto mu = textOf(dynamics, u"mu"))
            definition_.mu = toNumber(*mu);
        else
            std::printf("An error occured when reading dynamics\n");
        if (!dynamics)
            return;
        const auto j2 = textOf(dynamics, u"j2");
        definition_.cj2 = j2 ? toNumber(*j2) : defaultJ2;
        const auto radius = textOf(dynamics, u"radius");
        definition_.radius = radius ? toNumber(*radius) : defaultRadius;
    }

    void readOcp() {
        const DOMElement* ocp = first(root_, u"ocp");
        if (!ocp)
            return;
        if (attributeOf(ocp, u"objective") == "MIN TIME")
            definition_.objtype = MIN_TIME;
        int problems = readInitialGuess();
        problems += readTerminalConstraint();
        problems += readSolver();
        if (problems > 0)
            std::printf("An error occured when reading ocp\n");
    }

    // The three parts of an ocp section are required; a missing one is reported, counted and its settings keep the
    // context's values.
    static int missingOcpPart(const char* tag) {
        std::printf("   ocp: no %s element, its settings keep their defaults\n", tag);
        return 1;
    }

    int readInitialGuess() {
        const DOMElement* guess = first(root_, u"initguess");
        if (!guess)
            return missingOcpPart("initguess");
        context_.initGuessMultiStart = toBoolean(attributeOf(guess, u"allow_multi_start"));
        const auto attempts = textOf(guess, u"max_attempts");
        context_.initGuessMultiStartMaxAttempts = attempts ? std::max(1, toInteger(*attempts)) : defaultMaxAttempts;

        static constexpr const XMLCh* costateTags[] = {u"costate_sma", u"costate_ex", u"costate_ey",
                                                       u"costate_hx",  u"costate_hy", u"costate_mass"};
        int problems = 0;
        for (std::size_t k = 0; k < std::size(costateTags); ++k) {
            if (const auto costate = textOf(guess, costateTags[k]))
                context_.initguess[k] = toNumber(*costate);
            else
                ++problems;
        }
        // The guess of the scaled final longitude θ, kept as written.
        if (const auto theta = textOf(guess, u"nrev")) {
            context_.initguess[6] = toNumber(*theta);
            context_.initguess_duration = context_.initguess[6];
        } else {
            ++problems;
        }
        return problems;
    }

    int readTerminalConstraint() {
        const DOMElement* constraint = first(root_, u"terminal_constraint");
        if (!constraint)
            return missingOcpPart("terminal_constraint");
        definition_.constraintType = toConstraint(attributeOf(constraint, u"type"));
        return 0;
    }

    int readSolver() {
        const DOMElement* solver = first(root_, u"solver");
        if (!solver)
            return missingOcpPart("solver");
        const auto tolerance = textOf(solver, u"rtol");
        context_.rTol = tolerance ? toNumber(*tolerance) : defaultSolverTolerance;
        const auto iterations = textOf(solver, u"max_iter");
        context_.maxIter = iterations ? toInteger(*iterations) : defaultSolverIterations;
        const auto verbosity = textOf(solver, u"verbose");
        context_.verbose = verbosity ? toInteger(*verbosity) : defaultSolverVerbosity;
        return 0;
    }

    void readInitialOrbit() {
        const DOMElement* orbit = first(root_, u"orbit");
        if (!orbit)
            return;
        const DYNAMICALMODEL_TYPE type = toRepresentation(attributeOf(orbit, u"type"));
        OrbitElements elements = readElements(orbit, type, true);
        std::optional<State> cartesian;
        if (type == D_CARTESIAN && elements.problems == 0) {
            cartesian = State::fromCartesian(elements.values, definition_.spacecraft.mass, definition_.mu);
            if (!cartesian) {
                std::printf("   orbit: position and velocity describe no ellipse for mu = %g\n", definition_.mu);
                ++elements.problems;
            }
        }
        if (elements.problems > 0) {
            std::printf("An error occured when reading orbit (%d)\n", elements.problems);
            return;
        }
        const auto& v = elements.values;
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

    void readTarget() {
        const DOMElement* target = first(root_, u"target");
        if (!target)
            return;
        const DYNAMICALMODEL_TYPE type = toRepresentation(attributeOf(target, u"type"));
        OrbitElements elements;
        if (type == D_CARTESIAN)
            elements.problems = cartesianTargetProblems;
        else
            elements = readElements(target, type, false);
        if (elements.problems > 0) {
            std::printf("An error occured when reading target (%d)\n", elements.problems);
            return;
        }
        const auto& v = elements.values;
        if (type == D_EQUINOCTIAL)
            definition_.statef =
                State::fromEquinoctial(v[0], v[1], v[2], v[3], v[4], targetPosition, targetMass, equinoctialMu);
        else
            definition_.statef = State(v[0], v[1], v[2], v[3], v[4], targetPosition, nullptr, keplerianMu);
    }

    // The elements of an orbit or target section. The sixth element, the position on the orbit, is read only when
    // `withPosition` is set.
    OrbitElements readElements(const DOMElement* orbit, DYNAMICALMODEL_TYPE type, bool withPosition) const {
        OrbitElements elements;
        auto read = [&](const XMLCh* tag, double& value) {
            const auto text = textOf(orbit, tag);
            if (text)
                value = toNumber(*text);
            else
                ++elements.problems;
            return text.has_value();
        };
        auto& v = elements.values;
        // The last tag of each list below names the position on the orbit, read only when asked for.
        const std::size_t skippedTags = withPosition ? 0 : 1;
        switch (type) {
        case D_KEPLERIAN: {
            readShape(orbit, elements);
            static constexpr const XMLCh* angleTags[] = {u"inc", u"aop", u"raan", u"L"};
            for (std::size_t k = 0; k < std::size(angleTags) - skippedTags; ++k)
                if (read(angleTags[k], v[2 + k]))
                    v[2 + k] *= degreesToRadians;
            break;
        }
        case D_EQUINOCTIAL: {
            if (read(u"sma", v[0]) && v[0] < 0.0)
                ++elements.problems;
            static constexpr const XMLCh* elementTags[] = {u"ex", u"ey", u"hx", u"hy", u"L"};
            for (std::size_t k = 0; k < std::size(elementTags) - skippedTags; ++k)
                read(elementTags[k], v[1 + k]);
            break;
        }
        default: {
            static constexpr const XMLCh* cartesianTags[] = {u"x", u"y", u"z", u"vx", u"vy", u"vz"};
            for (std::size_t k = 0; k < v.size(); ++k)
                read(cartesianTags[k], v[k]);
            break;
        }
        }
        return elements;
    }

    // Semi-major axis and eccentricity of a Keplerian section, from `sma` and `ecc` or, without `sma`, from the
    // apoapsis and periapsis altitudes `ha` and `hp` above the central body's radius.
    void readShape(const DOMElement* orbit, OrbitElements& elements) const {
        double& a = elements.values[0];
        double& e = elements.values[1];
        if (const auto sma = textOf(orbit, u"sma")) {
            a = toNumber(*sma);
            if (a < 0.0)
                ++elements.problems;
            const auto eccentricity = textOf(orbit, u"ecc");
            if (eccentricity)
                e = toNumber(*eccentricity);
            if (!eccentricity || e < 0.0 || e > 1.0)
                ++elements.problems;
            return;
        }
        auto altitude = [&](const XMLCh* tag) {
            const auto text = textOf(orbit, tag);
            const double h = text ? toNumber(*text) : 0.0;
            if (!text || h < 0.0)
                ++elements.problems;
            return h;
        };
        const double ha = altitude(u"ha");
        const double hp = altitude(u"hp");
        if (hp > ha)
            ++elements.problems;
        a = (ha + hp) * 0.5 + definition_.radius;
        e = (ha - hp) / (2.0 * a);
    }

    void readOutput() {
        const DOMElement* output = first(root_, u"output");
        if (!output)
            return;
        if (const DOMElement* ephemerides = first(output, u"ephemerides")) {
            context_.outputFilename = attributeOf(ephemerides, u"filename");
            std::printf("   filename: %s\n", context_.outputFilename.c_str());
            if (const auto format = textOf(output, u"format"))
                context_.outputFormat = toRepresentation(*format);
            if (const auto density = textOf(output, u"density"))
                context_.outputNbOfPoints = toInteger(*density);
            const auto costates = textOf(output, u"print_costate");
            if (costates)
                std::printf("   print_costate: %s\n", costates->c_str());
            context_.outputCostates = costates ? toBoolean(*costates) : true;
        }
        if (const DOMElement* report = first(output, u"report")) {
            context_.reportFilename = attributeOf(report, u"filename");
            std::printf("   report  : %s\n", context_.reportFilename.c_str());
        }
    }

    const DOMElement* root_;
    LtProblemDefinition& definition_;
    LtProblemContext& context_;
};

// --- File -----------------------------------------------------------------------------------------------------------

// The whole content of the problem file, or nothing after a message on the error stream. Only a regular file is
// read: a directory, a device or a pipe is refused before it is opened, so that reading can neither block nor run on.
std::optional<std::string> readProblemFile(const std::string& path) {
    // The system would read the name only up to the NUL, that is another file.
    if (path.find('\0') != std::string::npos) {
        std::fprintf(stderr, "Cannot read problem file \"%s\": its name holds a NUL character\n", path.c_str());
        return std::nullopt;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        std::fprintf(stderr, "Cannot read problem file \"%s\": %s\n", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    if (S_ISDIR(status.st_mode)) {
        std::fprintf(stderr, "Cannot read problem file \"%s\": it is a directory\n", path.c_str());
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        std::fprintf(stderr, "Cannot read problem file \"%s\": not a regular file\n", path.c_str());
        return std::nullopt;
    }
    if (status.st_size > XmlProblemReader::maxFileBytes) {
        std::fprintf(stderr, "Cannot read problem file \"%s\": %lld bytes, more than the %ld accepted\n", path.c_str(),
                     static_cast<long long>(status.st_size), XmlProblemReader::maxFileBytes);
        return std::nullopt;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "Cannot read problem file \"%s\": %s\n", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    // One byte more than accepted, to notice a file that grew since it was examined.
    std::string content(static_cast<std::size_t>(XmlProblemReader::maxFileBytes) + 1, '\0');
    const std::size_t length = std::fread(content.data(), 1, content.size(), file);
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        std::fprintf(stderr, "Cannot read problem file \"%s\": %s\n", path.c_str(), std::strerror(readError));
        return std::nullopt;
    }
    if (length > static_cast<std::size_t>(XmlProblemReader::maxFileBytes)) {
        std::fprintf(stderr, "Cannot read problem file \"%s\": more than the %ld bytes accepted\n", path.c_str(),
                     XmlProblemReader::maxFileBytes);
        return std::nullopt;
    }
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

// Parses the content; false when the parse raised an error (reported on the error stream).
bool parse(xercesc::XercesDOMParser& parser, const std::string& content, const std::string& path) {
    try {
        const xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(content.data()), content.size(),
                                                path.c_str());
        parser.parse(source);
        return true;
    } catch (const xercesc::OutOfMemoryException&) {
        std::fprintf(stderr, "OutOfMemoryException\n");
    } catch (const xercesc::XMLException& exception) {
        std::fprintf(stderr, "An error occurred during parsing\n   Message: %s\n",
                     DOMTreeErrorReporter::systemText(exception.getMessage()).c_str());
    } catch (const xercesc::DOMException& exception) {
        std::fprintf(stderr, "\nDOM Error during parsing: '%s'\nDOMException code is:  %d\n", path.c_str(),
                     static_cast<int>(exception.code));
        XMLCh text[domMessageSize];
        if (xercesc::DOMImplementation::loadDOMExceptionMsg(exception.code, text, domMessageSize - 1))
            std::fprintf(stderr, "Message is: %s\n", DOMTreeErrorReporter::systemText(text).c_str());
    } catch (...) {
        std::fprintf(stderr, "An error occurred during parsing\n \n");
    }
    return false;
}

} // namespace

XmlProblemReader::XmlProblemReader() {
    try {
        xercesc::XMLPlatformUtils::Initialize(xmlLocale);
        initialised_ = true;
    } catch (const xercesc::XMLException& exception) {
        std::fprintf(stderr, "Error during Xerces Initialization.\n  Exception message:%s\n",
                     DOMTreeErrorReporter::systemText(exception.getMessage()).c_str());
    }
}

XmlProblemReader::~XmlProblemReader() {
    if (initialised_)
        xercesc::XMLPlatformUtils::Terminate();
}

bool XmlProblemReader::read(const std::string& path, LtProblemDefinition& definition, LtProblemContext& context) {
    if (path.empty())
        return false;
    context.reportFilename.clear();
    context.outputFilename.clear();
    context.outputFormat = D_EQUINOCTIAL;
    context.outputNbOfPoints = -1;

    // Without the library nothing can be parsed; its failure has been reported.
    if (!initialised_)
        return false;
    const std::optional<std::string> content = readProblemFile(path);
    if (!content)
        return false;

    DOMTreeErrorReporter reporter;
    HardenedParser hardened(reporter);
    if (!parse(hardened.parser(), *content, path) || reporter.getSawErrors())
        return false;
    const xercesc::DOMDocument* document = hardened.parser().getDocument();
    const DOMElement* root = document ? document->getDocumentElement() : nullptr;
    if (!root)
        return false;
    try {
        return ProblemSections(root, definition, context).read();
    } catch (const xercesc::DOMException& exception) {
        // Also catches the XPath kind, which derives from it.
        std::fprintf(stderr, "An error occurred during processing of the XPath expression. Msg is:\n%s\n",
                     DOMTreeErrorReporter::systemText(exception.getMessage()).c_str());
        return false;
    }
}
