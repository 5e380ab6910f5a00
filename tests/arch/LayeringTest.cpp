// The engines know nothing of Qt: no file under engine/ may include a Qt header.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;

TEST(Layering, EngineIncludesNoQtHeader)
{
    const fs::path engine = fs::path(VELLUMO_SOURCE_DIR) / "engine";
    ASSERT_TRUE(fs::is_directory(engine));
    const std::regex qtInclude(R"(^\s*#\s*include\s*[<"](Q[A-Za-z0-9_]*|Qt[A-Za-z]*/[^>"]*)[>"])");
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(engine)) {
        if (!entry.is_regular_file())
            continue;
        const auto ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".cc" && ext != ".inc")
            continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        int lineNo = 0;
        while (std::getline(in, line)) {
            ++lineNo;
            EXPECT_FALSE(std::regex_search(line, qtInclude))
                << entry.path().string() << ":" << lineNo << ": " << line;
        }
    }
    RecordProperty("files", files);
}

TEST(Layering, DetectorSeesQtIncludes)
{
    // Guards the check above against a regular expression that matches nothing.
    const std::regex qtInclude(R"(^\s*#\s*include\s*[<"](Q[A-Za-z0-9_]*|Qt[A-Za-z]*/[^>"]*)[>"])");
    EXPECT_TRUE(std::regex_search("#include <QWidget>", qtInclude));
    EXPECT_TRUE(std::regex_search("  #  include \"QtCore/qglobal.h\"", qtInclude));
    EXPECT_TRUE(std::regex_search("#include <QtWidgets/QLabel>", qtInclude));
    EXPECT_FALSE(std::regex_search("#include \"swf/Reader.h\"", qtInclude));
    EXPECT_FALSE(std::regex_search("// #include <QWidget> in prose is fine", qtInclude));
}
