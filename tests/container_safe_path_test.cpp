// Output paths made from names inside containers (celflip_safe_path): a table
// of the names Amiga disks and archives hold, and the path each gives.
#include <gtest/gtest.h>

#include <string>

#include "celflip/celflip.h"

namespace {

std::string safe(const std::string& path, bool colon_separates = false) {
    const std::size_t n = celflip_safe_path(path.c_str(), colon_separates ? 1 : 0, nullptr, 0);
    std::string out(n + 1, '\0');
    EXPECT_EQ(celflip_safe_path(path.c_str(), colon_separates ? 1 : 0, out.data(), out.size()), n);
    out.resize(n);
    return out;
}

struct kase {
    const char* in;
    const char* out;
};

TEST(ContainerSafePath, NamesBecomePathsThatStayInTheFolder) {
    const kase cases[] = {
        {"Pics/Title", "Pics/Title"},
        {"Pics/Title.iff", "Pics/Title.iff"},
        {".hidden", ".hidden"},
        {"", "_"},
        {".", "_"},
        {"..", "__"},
        {"../../etc/passwd", "__/__/etc/passwd"},
        {"/etc/passwd", "_/etc/passwd"},
        {"a//b", "a/_/b"},
        {"dir/", "dir/_"},
        {"file4.", "file4_"},
        {"file5..", "file5__"},
        {"trailing ", "trailing_"},
        {" leading", " leading"},
        {"a\\b", "a_b"},
        {"a:b", "a_b"},
        {"x*?\"<>|y", "x______y"},
        {"tab\there", "tab_here"},
        {"del\x7F", "del_"},
        {"CON", "_CON"},
        {"con.txt", "_con.txt"},
        {"Lpt1", "_Lpt1"},
        {"COM9.iff", "_COM9.iff"},
        {"COM0", "COM0"},
        {"CONSOLE", "CONSOLE"},
        {"nul/x", "_nul/x"},
        // Latin-1 (not valid UTF-8) becomes UTF-8; valid UTF-8 stays.
        {"fran\xE7"
         "ais",
         "fran\xC3\xA7"
         "ais"},
        {"fran\xC3\xA7"
         "ais",
         "fran\xC3\xA7"
         "ais"},
        {"\xFF\xFE", "\xC3\xBF\xC3\xBE"},
        // C1 controls, as Latin-1 bytes or as UTF-8, and a lone surrogate.
        {"a\x85z", "a_z"},
        {"a\xC2\x85z", "a_z"},
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0_"},
    };
    for (const kase& c : cases) EXPECT_EQ(safe(c.in), c.out) << c.in;
}

TEST(ContainerSafePath, ChainsLongNamesAndCutOutput) {
    // A whole chain: each container a folder.
    EXPECT_EQ(safe("set.zip:disks/a.adz:Pics/Title", true), "set.zip/disks/a.adz/Pics/Title");
    EXPECT_EQ(safe("set.zip:disks/a.adz:Pics/Title", false), "set.zip_disks/a.adz_Pics/Title");
    // A name over 200 bytes is cut and told apart by its hash; the same name
    // gives the same result.
    const std::string a(300, 'a'), b = std::string(299, 'a') + "b";
    const std::string sa = safe(a), sb = safe(b);
    EXPECT_LE(sa.size(), 200u);
    EXPECT_EQ(sa.substr(0, 191), std::string(191, 'a'));
    EXPECT_EQ(sa[191], '~');
    EXPECT_NE(sa, sb);
    EXPECT_EQ(sa, safe(a));
    // A cut never splits a UTF-8 character.
    std::string wide;
    for (int i = 0; i < 150; ++i) wide += "\xC3\xA9";
    const std::string sw = safe(wide);
    EXPECT_EQ(sw.find('~') % 2, 0u);
    // A path over 1024 bytes keeps its last name under one hashed folder.
    std::string deep;
    for (int i = 0; i < 150; ++i) deep += "folder" + std::to_string(i) + "/";
    deep += "Title";
    const std::string sd = safe(deep);
    EXPECT_EQ(sd.size(), 9u + 1 + 5);
    EXPECT_EQ(sd.substr(sd.size() - 6), "/Title");
    // Like snprintf: the whole length, and as much as fits.
    char small[5];
    EXPECT_EQ(celflip_safe_path("Pics/Title", 0, small, sizeof small), 10u);
    EXPECT_STREQ(small, "Pics");
    EXPECT_EQ(celflip_safe_path(nullptr, 0, small, sizeof small), 1u);
    EXPECT_STREQ(small, "_");
}

} // namespace
