// The shape of the collection command's sources: no function longer than the
// screen a reader keeps in view, and includes that run one way, from the run
// down through the phases, with no cycle among the files of one phase (which
// the build's include roots cannot see). The checks are tried on small
// sources first, then run on site/ itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kLongestFunction = 60;

struct FunctionSpan {
    std::string head;   // its first line, as written
    int first = 0, last = 0;
    int Lines() const { return last - first + 1; }
};

// The text with its comments, string and character literals and preprocessor
// lines blanked (newlines kept), so that braces are only the code's.
std::string CodeOnly(const std::string& text) {
    std::string out = text;
    enum { Code, Line, Block, Quote, Tick, Raw } at = Code;
    std::string rawEnd;
    bool lineStart = true;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        const char next = i + 1 < out.size() ? out[i + 1] : '\0';
        switch (at) {
        case Code:
            if (lineStart && c == '#') {
                at = Line;   // a preprocessor line goes as a comment does
            } else if (c == '/' && next == '/') {
                at = Line;
            } else if (c == '/' && next == '*') {
                at = Block;
                out[i + 1] = ' ';
                ++i;
            } else if (c == 'R' && next == '"' && (i == 0 || !std::isalnum(static_cast<unsigned char>(out[i - 1])))) {
                const std::size_t open = out.find('(', i);
                rawEnd = ")" + out.substr(i + 2, open - i - 2) + "\"";
                at = Raw;
            } else if (c == '"') {
                at = Quote;
            } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(out[i - 1])))) {
                at = Tick;   // not a digit separator (1'000)
            }
            if (at != Code)
                out[i] = ' ';
            break;
        case Line:
            if (c == '\n')
                at = Code;
            else
                out[i] = ' ';
            break;
        case Block:
            if (c == '*' && next == '/') {
                out[i] = out[i + 1] = ' ';
                ++i;
                at = Code;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        case Quote:
        case Tick:
            if (c == '\\') {
                out[i] = ' ';
                if (next != '\n' && i + 1 < out.size())
                    out[++i] = ' ';
            } else if (c == (at == Quote ? '"' : '\'')) {
                out[i] = ' ';
                at = Code;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        case Raw:
            if (out.compare(i, rawEnd.size(), rawEnd) == 0) {
                for (std::size_t k = 0; k < rawEnd.size(); ++k)
                    out[i + k] = ' ';
                i += rawEnd.size() - 1;
                at = Code;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        }
        if (c == '\n')
            lineStart = true;
        else if (c != ' ' && c != '\t')
            lineStart = false;
    }
    return out;
}

// Every function body of the source outside other functions, with the lines
// from its head to its closing brace. A brace opens a function when the text
// before it ends in a parameter list (with qualifiers, a trailing return type
// or a constructor's member initializers after it); a namespace, class,
// struct, union or enum opens a scope whose members are looked at in turn;
// any other brace (an initializer) is passed over.
std::vector<FunctionSpan> FunctionsOf(const std::string& text) {
    static const std::regex scope(R"((^|[^A-Za-z0-9_])(namespace|struct|class|union|enum|extern)([^A-Za-z0-9_]|$))");
    static const std::regex function(
        R"(\)\s*((const|override|final|noexcept|mutable|&|&&)\s*)*(->[^;]*)?$|\)\s*:[^;]*[)}]\s*$)");
    const std::string code = CodeOnly(text);
    std::vector<FunctionSpan> found;
    std::string head;
    int headLine = 0, line = 1;
    std::size_t headAt = 0;
    std::vector<char> open;   // 's' scope, 'o' other, 'f' function
    int functionDepth = 0;
    FunctionSpan current;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '\n')
            ++line;
        if (functionDepth > 0) {
            if (c == '{') {
                ++functionDepth;
            } else if (c == '}' && --functionDepth == 0) {
                current.last = line;
                found.push_back(current);
                open.pop_back();
                head.clear();
            }
            continue;
        }
        const bool insideOther = std::count(open.begin(), open.end(), 'o') > 0;
        if (insideOther) {
            if (c == '{')
                open.push_back('o');
            else if (c == '}')
                open.pop_back();
            if (c == '}' && std::count(open.begin(), open.end(), 'o') == 0)
                head += "{}";
            continue;
        }
        if (c == ';') {
            head.clear();
        } else if (c == '{') {
            if (std::regex_search(head, scope) && !std::regex_search(head, function)) {
                open.push_back('s');
            } else if (std::regex_search(head, function)) {
                open.push_back('f');
                functionDepth = 1;
                std::size_t end = text.find('\n', headAt);
                current = {text.substr(headAt, end - headAt), headLine, 0};
            } else {
                open.push_back('o');
                continue;   // the head goes on after the initializer
            }
            head.clear();
        } else if (c == '}') {
            if (!open.empty())
                open.pop_back();
            head.clear();
        } else {
            if (head.find_first_not_of(" \t\n") == std::string::npos && c != ' ' && c != '\t' && c != '\n') {
                head.clear();
                headLine = line;
                headAt = i;
            }
            head += c;
        }
    }
    return found;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The site's own headers a source includes, by their names ("site_catalog").
std::vector<std::string> SiteIncludesOf(const std::string& text) {
    static const std::regex include(R"(^[ \t]*#[ \t]*include[ \t]*"site/([A-Za-z0-9_]+)\.h")");
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line))
        if (std::regex_search(line, match, include))
            names.push_back(match[1]);
    return names;
}

// A file's name and phase, in the order of the phases, lowest first.
struct Phases {
    std::vector<std::string> order;
    std::map<std::string, std::string> of;   // file name -> phase
    int Rank(const std::string& phase) const {
        return static_cast<int>(std::find(order.begin(), order.end(), phase) - order.begin());
    }
};

// The phases as site/CMakeLists.txt names them: QUIRLIN_SITE_PHASE_NAMES and
// the table QUIRLIN_SITE_FILES.
Phases PhasesOf(const std::string& cmake) {
    Phases phases;
    std::smatch match;
    static const std::regex names(R"(set\(QUIRLIN_SITE_PHASE_NAMES([^)]*)\))");
    if (std::regex_search(cmake, match, names)) {
        std::istringstream words(match[1].str());
        for (std::string word; words >> word;)
            phases.order.push_back(word);
    }
    const std::size_t table = cmake.find("set(QUIRLIN_SITE_FILES");
    if (table == std::string::npos)
        return phases;
    std::istringstream lines(cmake.substr(table));
    std::string line;
    std::getline(lines, line);
    static const std::regex row(R"(^\s*([A-Za-z0-9_]+)\s+([A-Za-z0-9_]+))");
    while (std::getline(lines, line) && line.find(')') != 0) {
        if (std::regex_search(line, match, row))
            phases.of[match[1]] = match[2];
    }
    return phases;
}

// The includes that run up, from a file to one of a phase above its own.
std::vector<std::string> IncludesUp(const Phases& phases, const std::map<std::string, std::set<std::string>>& includes) {
    std::vector<std::string> up;
    for (const auto& [file, names] : includes)
        for (const std::string& name : names) {
            const auto from = phases.of.find(file), to = phases.of.find(name);
            if (from == phases.of.end() || to == phases.of.end())
                continue;
            if (phases.Rank(to->second) > phases.Rank(from->second))
                up.push_back(file + " (" + from->second + ") includes " + name + " (" + to->second + ")");
        }
    return up;
}

// The first cycle of includes among the files, as "a -> b -> a"; empty when
// there is none.
std::string IncludeCycle(const std::map<std::string, std::set<std::string>>& includes) {
    std::map<std::string, int> state;   // 1 on the path, 2 done
    std::vector<std::string> path;
    std::string cycle;
    std::function<bool(const std::string&)> visit = [&](const std::string& file) {
        state[file] = 1;
        path.push_back(file);
        const auto found = includes.find(file);
        if (found != includes.end())
            for (const std::string& next : found->second) {
                if (next == file)
                    continue;
                if (state[next] == 1) {
                    for (auto at = std::find(path.begin(), path.end(), next); at != path.end(); ++at)
                        cycle += *at + " -> ";
                    cycle += next;
                    return true;
                }
                if (state[next] == 0 && visit(next))
                    return true;
            }
        path.pop_back();
        state[file] = 2;
        return false;
    };
    for (const auto& [file, names] : includes)
        if (state[file] == 0 && visit(file))
            break;
    return cycle;
}

// A function of `lines` lines in all, from its head to its closing brace.
std::string FunctionOfLines(const std::string& head, int lines) {
    std::string text = head + " {\n";
    for (int i = 0; i < lines - 2; ++i)
        text += "    ++n;   // {\n";
    return text + "}\n";
}

TEST(SiteShapeCheck, MeasuresEachFunctionFromItsHeadToItsClosingBrace) {
    struct Case {
        std::string source;
        std::vector<std::pair<std::string, int>> expected;   // head, lines
    };
    const std::vector<Case> cases = {
        {FunctionOfLines("int Sixty(int n)", 60), {{"int Sixty(int n) {", 60}}},
        {FunctionOfLines("int SixtyOne(int n)", 61), {{"int SixtyOne(int n) {", 61}}},
        // A namespace and a struct are scopes; their members are measured.
        {"namespace a {\nstruct S {\n    int x{1};\n    void F() const {\n        if (x) { x; }\n    }\n};\n}\n",
         {{"void F() const {", 3}}},
        // A constructor's member initializers, braced or not.
        {"S::S(int a)\n    : a_(a), b_{a} {\n    c;\n}\n", {{"S::S(int a)", 4}}},
        // A table at namespace scope is no function; a brace in a string or comment is no brace.
        {"const int t[] = {1, 2};\nvoid G() {\n    f(\"}\", '}');   // }\n    /* { */\n}\n", {{"void G() {", 4}}},
        {"auto H() -> int {\n    return [] { return 1; }();\n}\n", {{"auto H() -> int {", 3}}},
        {"const char* s = R\"x(})x\";\nvoid K() {\n}\n", {{"void K() {", 2}}},
    };
    for (const Case& test : cases) {
        std::vector<std::pair<std::string, int>> got;
        for (const FunctionSpan& span : FunctionsOf(test.source))
            got.emplace_back(span.head, span.Lines());
        EXPECT_EQ(got, test.expected) << test.source;
    }
}

TEST(SiteShapeCheck, FindsAnIncludeUpAndACycleWithinAPhase) {
    const Phases phases = PhasesOf(
        "set(QUIRLIN_SITE_PHASE_NAMES base plan finish)\nset(QUIRLIN_SITE_FILES\n"
        "  threads base   # x\n  catalog plan\n  volumes plan\n  report finish\n)\n");
    ASSERT_EQ(phases.order, (std::vector<std::string>{"base", "plan", "finish"}));
    ASSERT_EQ(phases.of.size(), 4u);
    const std::map<std::string, std::set<std::string>> down = {
        {"report", {"catalog", "threads", "report"}}, {"catalog", {"volumes"}}, {"volumes", {"threads"}}};
    EXPECT_EQ(IncludesUp(phases, down), std::vector<std::string>{});
    EXPECT_EQ(IncludeCycle(down), "");
    const std::map<std::string, std::set<std::string>> upAndAround = {
        {"catalog", {"volumes", "report"}}, {"volumes", {"catalog"}}};
    EXPECT_EQ(IncludesUp(phases, upAndAround), std::vector<std::string>{"catalog (plan) includes report (finish)"});
    EXPECT_EQ(IncludeCycle(upAndAround), "catalog -> volumes -> catalog");
    EXPECT_EQ(SiteIncludesOf("#include \"site/site_catalog.h\"\n  # include \"site/way_home.h\"\n"
                             "#include \"engine/run.h\"\n// #include \"site/x.h\"\n"),
              (std::vector<std::string>{"site_catalog", "way_home"}));
}

fs::path SiteFolder() {
    return fs::path(QUIRLIN_SOURCE_DIR) / "site";
}

std::vector<fs::path> SiteSources() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(SiteFolder()))
        if (entry.is_regular_file() && (entry.path().extension() == ".cpp" || entry.path().extension() == ".h"))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(SiteShape, NoFunctionIsLongerThanSixtyLines) {
    std::string longer;
    std::size_t functions = 0;
    for (const fs::path& file : SiteSources())
        for (const FunctionSpan& span : FunctionsOf(ReadFile(file))) {
            ++functions;
            if (span.Lines() > kLongestFunction)
                longer += fs::relative(file, SiteFolder()).string() + ":" + std::to_string(span.first) + ": " +
                          std::to_string(span.Lines()) + " lines: " + span.head + "\n";
        }
    EXPECT_GT(functions, 100u);   // the check found the functions at all
    EXPECT_EQ(longer, "");
}

TEST(SiteShape, IncludesRunDownThePhasesWithoutACycle) {
    const Phases phases = PhasesOf(ReadFile(SiteFolder() / "CMakeLists.txt"));
    ASSERT_GE(phases.order.size(), 5u);
    std::map<std::string, std::set<std::string>> includes;
    for (const fs::path& file : SiteSources()) {
        const std::string name = file.stem().string();
        if (name == "site_main")
            continue;
        EXPECT_TRUE(phases.of.count(name)) << file;
        for (const std::string& included : SiteIncludesOf(ReadFile(file)))
            includes[name].insert(included);
    }
    EXPECT_EQ(IncludesUp(phases, includes), std::vector<std::string>{});
    EXPECT_EQ(IncludeCycle(includes), "");
}

}  // namespace
