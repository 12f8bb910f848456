// The about panel: its grid, its two sections (closed at first, kept across closing, unwrapped,
// selectable and copied), and the components list checked against what the program links and
// embeds on this machine.

#include "ui/overlays/about_panel.hpp"

#include "../ui_harness.hpp"
#include "app/app_version.hpp"
#include "ui/overlays/third_party_texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qx::core::ui {
namespace {

TEST(AboutPanel, GridHasItsFiveRows) {
    const auto rows = about_grid_rows();
    const char* names[] = {"Version", "Build Date", "Website", "Documentation", "Contact"};
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].name, names[i]);
    EXPECT_EQ(rows[0].value, "1.1.0");
    EXPECT_FALSE(rows[0].target.has_value());
    // The date is compared with the build constant, and the pattern then fixes its form: a day
    // without a leading zero, the full month name and a year of four digits.
    EXPECT_EQ(rows[1].value, date_core::display_packed_date_long(app::BUILD_DATE));
    EXPECT_TRUE(std::regex_match(rows[1].value, std::regex("[1-9][0-9]?-(January|February|March|April|May|June|July|"
                                                           "August|September|October|November|December)-[0-9]{4}")))
        << rows[1].value;
    // The link is built from the text on show, so the address a user reads and the one that opens
    // cannot drift apart.
    EXPECT_EQ(rows[2].target, "https://" + rows[2].value + "/");
    EXPECT_EQ(rows[3].target, "https://" + rows[3].value + "/");
    EXPECT_TRUE(rows[3].value.ends_with("/documentation"));
    EXPECT_EQ(rows[4].target, "mailto:" + rows[4].value);
    for (std::size_t i = 2; i < rows.size(); ++i) {
        EXPECT_NE(rows[i].value.find(".example"), std::string::npos) << "a reserved host, never a real one";
    }
}

// Matching on a part of the name is needed because ImGui puts the parent's name and an id into the
// name of a child window. Windows no longer drawn stay in the list, so inactive ones are skipped.
// The result is null if none matches.
ImGuiWindow* window_named(std::string_view part) {
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (window->Active && std::string_view(window->Name).find(part) != std::string_view::npos) return window;
    }
    return nullptr;
}

struct AboutUi {
    testing::UiHarness ui;
    AboutUi() {
        ui.height = 2000.0F;  // room for both section headers below the grid
        ui.frame();
        // The toolbar is hidden so that only the about panel is under test, and two frames then
        // let its contents settle.
        ui.state().toolbar_shown = false;
        ui.state().about_open = true;
        ui.frame();
        ui.frame();
    }
    ImGuiWindow* scroll_area() {
        // ImGui's window list belongs to the current context, so the harness's own is selected
        // first. The window is looked up anew on each call, since it may be gone once the panel
        // closes.
        ui.context().make_current();
        return window_named("##third_party");
    }
    // A click at a point of the scroll area's contents (relative to its top left).
    void click(ImVec2 at) {
        // The panel must be open here, because the scroll area is used at once. Its content origin
        // moves with scrolling, so the point given is relative to the contents and not to the
        // visible corner.
        ImGuiWindow* area = scroll_area();
        const ImVec2 p(area->DC.CursorStartPos.x + at.x, area->DC.CursorStartPos.y + at.y);
        ui.gui_input(gui::PointerMoved{p.x, p.y});
        // Press and release each get their own frame, so the header sees the button held down
        // before it sees it let go.
        ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, true});
        ui.frame();
        ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, false});
        ui.frame();
        ui.frame();  // the area's content size follows the frame that drew the text
    }
    float header_height() {
        ui.context().make_current();
        // This is the distance from one header's top to the next. If it were 28, half of it (14)
        // would fall inside the first header and one and a half times it (42) inside the second.
        return ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.y + ImGui::GetStyle().ItemSpacing.y;
    }
};

TEST(AboutPanel, SectionsStartClosedAndKeepTheirStateAcrossClosing) {
    AboutUi about;
    ASSERT_NE(about.scroll_area(), nullptr);
    EXPECT_EQ(window_named("##text"), nullptr) << "both sections closed";

    about.click(ImVec2(20.0F, about.header_height() * 1.5F));  // the second header: the licences
    about.ui.context().make_current();
    ImGuiWindow* text = window_named("##text");
    ASSERT_NE(text, nullptr);
    // Unwrapped: the scroll area's content is as wide as the longest line, and it scrolls to it.
    std::string_view licences = licence_texts_text();
    float longest = 0.0F;
    // The lines are split at CR LF and measured one by one. The last has no line end, so its end
    // is cut to the size of the text, and the next start then lies past it and stops the loop.
    for (std::size_t start = 0; start < licences.size();) {
        const std::size_t end = std::min(licences.find("\r\n", start), licences.size());
        longest = std::max(longest, ImGui::CalcTextSize(licences.data() + start, licences.data() + end).x);
        start = end + 2;
    }
    ImGuiWindow* area = about.scroll_area();
    // The longest line has to be wider than the area. Otherwise the two checks below would hold
    // for wrapped text too.
    EXPECT_GT(longest, area->Size.x);
    EXPECT_GE(area->ContentSize.x, longest);
    EXPECT_GE(area->ScrollMax.x + area->Size.x, longest);

    about.ui.state().about_open = false;
    about.ui.frame();
    // The window still exists inside ImGui at this point; it counts as gone because it was not
    // drawn in this frame.
    EXPECT_EQ(about.scroll_area(), nullptr);
    about.ui.state().about_open = true;
    about.ui.frame();
    about.ui.frame();
    EXPECT_NE(window_named("##text"), nullptr) << "the licences section stays open";
}

TEST(AboutPanel, ComponentsTextIsSelectedByDraggingAndCopied) {
    AboutUi about;
    about.click(ImVec2(20.0F, about.header_height() * 0.5F));  // the first header: the components
    about.ui.context().make_current();
    ImGuiWindow* text = window_named("##text");
    ASSERT_NE(text, nullptr);
    // One pixel in and half a line down is the start of the first line, so the selection begins
    // with the first character of the text.
    const ImVec2 start(text->Pos.x + 1.0F, text->Pos.y + ImGui::GetFontSize() * 0.5F);
    about.ui.gui_input(gui::PointerMoved{start.x, start.y});
    about.ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, true});
    about.ui.frame();
    // Press, move and release are spread over three frames, so that the text field sees the
    // pointer move while the button is down.
    about.ui.gui_input(gui::PointerMoved{start.x + 150.0F, start.y});
    about.ui.frame();
    about.ui.gui_input(gui::PointerButton{ImGuiMouseButton_Left, false});
    about.ui.frame();
    about.ui.gui_input(gui::KeyChanged{ImGuiMod_Ctrl, true});
    about.ui.gui_input(gui::KeyChanged{ImGuiKey_C, true});
    about.ui.frame();
    about.ui.gui_input(gui::KeyChanged{ImGuiKey_C, false});
    about.ui.gui_input(gui::KeyChanged{ImGuiMod_Ctrl, false});
    about.ui.frame();
    about.ui.context().make_current();
    // The clipboard call can return null, and a std::string must not be built from that.
    const std::string copied = ImGui::GetClipboardText() != nullptr ? ImGui::GetClipboardText() : "";
    // An empty string is a prefix of any text, so the length is checked first. The 150 units
    // dragged must have caught at least five characters.
    EXPECT_GE(copied.size(), 5U);
    EXPECT_TRUE(components_list_text().starts_with(copied)) << copied;
}

// ---- the components list against the build ------------------------------------------------------

struct Component {
    // The fields follow the order of a manifest line: kind, packages, name, holders and licence
    // expression. The tests here ask for the kinds library, static, font, source and npm.
    std::string kind;
    // This is empty if the manifest has a lone "-" in the field, for a component that comes from
    // no package.
    std::vector<std::string> packages;
    std::string name, holders, expression;
};

// Each line that is neither empty nor a # comment becomes one entry, in file order. If the file
// cannot be opened the list is empty.
std::vector<Component> read_manifest() {
    std::ifstream in(std::string(QX_SOURCE_DIR) + "/qx_core/licences/components.txt");
    std::vector<Component> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        // The separator is three characters long, which is why start moves on by 3: "a | b" gives
        // "a", then continues at index 4 with "b". The last field has no separator after it and
        // ends the loop.
        for (std::size_t start = 0;;) {
            const std::size_t bar = line.find(" | ", start);
            fields.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (bar == std::string::npos) break;
            start = bar + 3;
        }
        EXPECT_EQ(fields.size(), 5U) << line;
        // A malformed line has already been reported as a failure. It is dropped here because the
        // code below reads five fields.
        if (fields.size() != 5) continue;
        Component c{fields[0], {}, fields[2], fields[3], fields[4]};
        std::stringstream packages(fields[1]);
        for (std::string p; std::getline(packages, p, ',');) {
            // Only the comma splits the list, so the space after it is removed: "x, y" gives "x"
            // and "y".
            p.erase(0, p.find_first_not_of(' '));
            if (p != "-") c.packages.push_back(p);
        }
        out.push_back(std::move(c));
    }
    return out;
}

// A set is returned, so a package named by several components counts once.
std::set<std::string> packages_of(const std::vector<Component>& components, std::initializer_list<std::string_view> kinds) {
    std::set<std::string> out;
    for (const Component& c : components) {
        if (std::find(kinds.begin(), kinds.end(), c.kind) != kinds.end()) out.insert(c.packages.begin(), c.packages.end());
    }
    return out;
}

// Returns what the command printed, or an empty string if it could not be started. The exit status
// is not looked at, so a dpkg -S that finds only some of its paths still gives a usable answer.
std::string run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The Debian package of each file, tried as given, under /usr and resolved (usr-merged paths).
std::map<std::string, std::string> owning_packages(const std::vector<std::string>& files) {
    std::map<std::string, std::vector<std::string>> variants;
    // All spellings of all files go into a single dpkg call, and the answers are sorted back to
    // the files afterwards.
    std::string command = "dpkg -S";
    for (const std::string& file : files) {
        std::error_code ec;
        // With an error code, canonical does not throw for a file that does not exist; it returns
        // an empty path, which the loop below skips.
        const std::string resolved = std::filesystem::canonical(file, ec).string();
        // Cutting four characters removes "/usr", so /usr/lib/x is also tried as /lib/x, and
        // /lib/x as /usr/lib/x.
        for (const std::string& v : {file, file.starts_with("/usr/") ? file.substr(4) : "/usr" + file, resolved}) {
            if (v.empty()) continue;
            variants[file].push_back(v);
            command += " '" + v + "'";
        }
    }
    std::map<std::string, std::string> owner_of_path;
    std::stringstream lines(run(command + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        // An answer looks like "name:amd64: /path". The colon before the architecture has no space
        // after it, so the first colon with a space ends the package part.
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string package = line.substr(0, colon);
        package = package.substr(0, package.find(':'));  // the architecture
        package = package.substr(0, package.find(','));  // a path several packages share
        owner_of_path[line.substr(colon + 2)] = package;
    }
    std::map<std::string, std::string> out;
    for (const auto& [file, paths] : variants) {
        // The first spelling with an owner wins. A file that no package owns gets no entry, so
        // callers have to check for that.
        for (const std::string& p : paths) {
            if (auto it = owner_of_path.find(p); it != owner_of_path.end()) {
                out[file] = it->second;
                break;
            }
        }
    }
    return out;
}

TEST(ComponentsList, EveryLinkedLibraryBelongsToAListedPackage) {
    const std::vector<Component> components = read_manifest();
    const std::set<std::string> libraries = packages_of(components, {"library"});
    const std::string ldd = run("ldd '" + std::string(QX_BINARY_DIR) + "/qx_core/nimbrel'");
    std::vector<std::string> files;
    // This matches "name => /path (address)". Lines without an arrow, such as the one for the
    // kernel's virtual library, and libraries that were not found have no such path and are passed
    // over.
    const std::regex line(R"(=> (/\S+) \()");
    for (auto it = std::sregex_iterator(ldd.begin(), ldd.end(), line); it != std::sregex_iterator(); ++it) {
        files.push_back((*it)[1].str());
    }
    // If ldd failed or its output no longer matched, the loop below would have nothing to check
    // and would pass.
    ASSERT_GT(files.size(), 10U) << ldd;
    const auto owners = owning_packages(files);
    for (const std::string& file : files) {
        const auto owner = owners.find(file);
        // This has to stop the test, because the iterator is used on the next line.
        ASSERT_NE(owner, owners.end()) << file << " belongs to no Debian package";
        EXPECT_TRUE(libraries.contains(owner->second)) << file << " of " << owner->second << " is not listed";
    }
    // The other direction: a package still listed although it is not on this machine. The single
    // quotes keep the shell from expanding ${Status}, which is meant for dpkg-query.
    for (const std::string& package : packages_of(components, {"library", "static", "font"})) {
        EXPECT_NE(run("dpkg-query -W -f='${Status}' '" + package + "' 2>/dev/null").find("installed"), std::string::npos)
            << package << " is listed but not installed";
    }
}

TEST(ComponentsList, SourcesBuiltFromDebianAndEmbeddedFontsAreListed) {
    const std::vector<Component> components = read_manifest();
    const std::string root = QX_SOURCE_DIR;
    // An unreadable file gives an empty string, so the counts further down also guard against a
    // path that has moved.
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Debian source packages fetched by the set-up scripts.
    const std::set<std::string> sources = packages_of(components, {"source"});
    std::size_t fetched = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/scripts/setup.d")) {
        const std::string script = read(entry.path().string());
        // The pattern takes the second argument after the script's name, with or without a closing
        // quote, and that argument is looked up among the source packages.
        const std::regex call(R"(debian-source\.sh"? +\S+ +(\S+))");
        for (auto it = std::sregex_iterator(script.begin(), script.end(), call); it != std::sregex_iterator(); ++it) {
            ++fetched;
            EXPECT_TRUE(sources.contains((*it)[1].str())) << (*it)[1].str();
        }
    }
    // Without a lower limit, a change in the scripts that the pattern no longer matched would pass
    // with nothing checked.
    EXPECT_GE(fetched, 2U);
    // Embedded fonts: Debian files by their package, fetched ones by their npm package.
    const std::string font_list = read(root + "/qx_res/cmake/embedded_font_list.cmake");
    std::vector<std::string> font_files;
    const std::regex debian_font(R"(debian (/\S+))");
    for (auto it = std::sregex_iterator(font_list.begin(), font_list.end(), debian_font); it != std::sregex_iterator(); ++it) {
        font_files.push_back((*it)[1].str());
    }
    ASSERT_GT(font_files.size(), 100U);
    const std::string urw = "/usr/share/fonts/type1/urw-base35";
    // This font directory is named in a different CMake file. The check makes sure that it still
    // is, and one font from it then stands for the package that owns it.
    ASSERT_NE(read(root + "/qx_mupdf/cmake/MuPdfLibrary.cmake").find(urw), std::string::npos);
    font_files.push_back(urw + "/NimbusSans-Regular.t1");
    const std::set<std::string> fonts = packages_of(components, {"font"});
    for (const auto& [file, package] : owning_packages(font_files)) {
        EXPECT_TRUE(fonts.contains(package)) << file << " of " << package;
    }
    const std::set<std::string> npm = packages_of(components, {"npm"});
    const std::string fetch = read(root + "/scripts/setup.d/30-gui-fonts.sh");
    const std::regex npm_entry(R"re("(@?[^"@|]+@[^"|]+)\|)re");
    std::size_t npm_fonts = 0;
    for (auto it = std::sregex_iterator(fetch.begin(), fetch.end(), npm_entry); it != std::sregex_iterator(); ++it) {
        ++npm_fonts;
        EXPECT_TRUE(npm.contains((*it)[1].str())) << (*it)[1].str();
    }
    EXPECT_EQ(npm_fonts, 2U);
}

// Empty lines are kept: "a\r\n\r\nb" gives "a", "" and "b". A text that ended in CR LF would give
// one more empty line at the end, and an empty text gives a single empty line.
std::vector<std::string> crlf_lines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find("\r\n", start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    return lines;
}

// True if either half of a CR LF stands alone. The first and last positions are tested before the
// neighbour is read, so no index leaves the text.
bool bare_line_feed(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return true;
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return true;
    }
    return false;
}

TEST(ComponentsList, TextsHaveTheirLayout) {
    const std::vector<Component> components = read_manifest();
    for (std::string_view text : {components_list_text(), licence_texts_text()}) {
        EXPECT_FALSE(bare_line_feed(text));
        EXPECT_FALSE(text.ends_with("\n"));
        // A view does not promise a terminator, so the byte after its end is checked: the text has
        // to be usable as a C string too.
        EXPECT_EQ(text.data()[text.size()], '\0');
    }
    const auto list = crlf_lines(components_list_text());
    ASSERT_GT(list.size(), 7U);
    EXPECT_EQ(list[0], "Nimbrel uses third-party software.");
    EXPECT_EQ(list[2], "If you believe something is incorrect, please contact us using the contact email above.");
    // Joined together, the three lines are empty only if each of them is.
    EXPECT_EQ(list[3] + list[4] + list[5], "");
    EXPECT_EQ(list[6], "Nimbrel - The Nimbrel authors - AGPL-3.0-or-later");
    std::size_t entries = 0;
    // Empty lines are not counted. The count starts at the program's own entry, so that one must
    // have a line in the manifest as well.
    for (std::size_t i = 6; i < list.size(); ++i) entries += list[i].empty() ? 0 : 1;
    EXPECT_EQ(entries, components.size());

    // One section per identifier of the expressions, in byte order: centred name, rule, text, rule.
    std::set<std::string> identifiers;
    // Parentheses and spaces separate the tokens: "(MIT OR Zlib) AND ISC" leaves MIT, Zlib and ISC
    // once the operators are dropped. What follows WITH is kept too, so an exception needs its own
    // section.
    const std::regex token(R"([^ ()]+)");
    for (const Component& c : components) {
        for (auto it = std::sregex_iterator(c.expression.begin(), c.expression.end(), token); it != std::sregex_iterator(); ++it) {
            const std::string t = it->str();
            if (t != "AND" && t != "OR" && t != "WITH") identifiers.insert(t);
        }
    }
    const std::string rule(80, '-');
    const auto lines = crlf_lines(licence_texts_text());
    std::vector<std::string> sections;
    // Each pass starts with i on a section's name. The condition guarantees that the line after
    // it, the rule, can be read.
    for (std::size_t i = 0; i + 1 < lines.size();) {
        ASSERT_EQ(lines[i + 1], rule) << "section " << sections.size();
        const std::size_t pad = lines[i].find_first_not_of(' ');
        const std::string name = lines[i].substr(pad);
        // The name is centred in 80 columns with the odd space rounded away: 10 characters get 35
        // spaces in front, 7 characters get 36.
        EXPECT_EQ(pad, (80 - name.size()) / 2) << name;
        sections.push_back(name);
        // The search starts after the opening rule. A licence text must not contain a line of
        // exactly 80 hyphens, since that would be taken for the end of its section.
        const auto closing = std::find(lines.begin() + static_cast<std::ptrdiff_t>(i) + 2, lines.end(), rule);
        ASSERT_NE(closing, lines.end()) << name;
        i = static_cast<std::size_t>(closing - lines.begin());
        // The last section ends with its rule and has no empty lines after it, so the loop must
        // leave before reading them.
        if (i + 1 == lines.size()) break;
        EXPECT_EQ(lines[i + 1] + lines[i + 2], "") << "two empty lines after " << name;
        // This steps over the closing rule and two empty lines, on to the next name.
        i += 3;
    }
    EXPECT_EQ(std::set<std::string>(sections.begin(), sections.end()), identifiers);
    // The sets are equal even if a section occurs twice, so the number of sections is compared as
    // well.
    EXPECT_EQ(sections.size(), identifiers.size());
    EXPECT_TRUE(std::is_sorted(sections.begin(), sections.end()));
    EXPECT_EQ(lines.back(), rule);
}

}  // namespace
}  // namespace qx::core::ui
