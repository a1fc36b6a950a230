#include "path/url_name.h"

#include <gtest/gtest.h>

namespace talmo {
namespace {

TEST(UrlNameTest, RemoteNamesBeginWithTheirScheme) {
    EXPECT_TRUE(isRemoteArchiveName("http://h/a.zip"));
    EXPECT_TRUE(isRemoteArchiveName("https://h/a.zip"));
    EXPECT_FALSE(isRemoteArchiveName("HTTP://h/a.zip"));
    EXPECT_FALSE(isRemoteArchiveName("ftp://h/a.zip"));
    EXPECT_FALSE(isRemoteArchiveName("http:/h/a.zip"));
    EXPECT_FALSE(isRemoteArchiveName("a/http://b.zip"));
}

TEST(UrlNameTest, PasswordsAreHidden) {
    const char* const cases[][2] = {
        {"https://user:secret@host/a.zip", "https://user:***@host/a.zip"},
        {"http://u:p@ss:w@host:8080/x", "http://u:***@host:8080/x"},
        {"https://user@host/a.zip", "https://user@host/a.zip"},
        {"https://host/a@b:c.zip", "https://host/a@b:c.zip"},  // "@" in the path
        {"https://:pw@host", "https://:***@host"},
        {"https://host/a.zip?sig=x:y@z", "https://host/a.zip?sig=x:y@z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(withPasswordHidden(c[0]), c[1]);
    }
}

TEST(UrlNameTest, LastPathSegment) {
    const char* const cases[][2] = {
        {"https://host/repo/lib/A.Jar", "A.Jar"},
        {"https://host/a.zip?X-Sig=1/2.zip#part", "a.zip"},
        {"https://host/dir/", ""},
        {"https://host", ""},
        {"https://u:p@host/x.war#f", "x.war"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(lastPathSegmentOf(c[0]), c[1]);
    }
}

}  // namespace
}  // namespace talmo
