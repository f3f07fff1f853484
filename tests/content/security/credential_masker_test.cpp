#include "content/security/credential_masker.h"

#include <gtest/gtest.h>

using namespace tesk;

TEST(CredentialMasker, ShowsHostAndNonStandardPortOnly)
{
    const std::string mask = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"
                             "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"
                             "\xE2\x80\xA2\xE2\x80\xA2";
    ASSERT_EQ(CredentialMasker::mask().size(), 16);
    EXPECT_EQ(CredentialMasker::mask().toStdString(), mask);

    const std::pair<const char *, std::string> cases[] = {
        {"http://panel.example.com:8080/live/user/secret/123.ts", "panel.example.com:8080"},
        {"http://user:secret@panel.example.com:8080/get.php?username=u&password=p", "panel.example.com:8080"},
        {"https://panel.example.com:443/get.php?password=p", "panel.example.com"},
        {"https://panel.example.com/x", "panel.example.com"},
        {"http://panel.example.com/x", "panel.example.com"},
        {"http://panel.example.com:443/x", "panel.example.com"}, // 443 is hidden whatever the scheme
        {"https://panel.example.com:80/x", "panel.example.com"},
        {"https://panel.example.com:8443/x", "panel.example.com:8443"},
        {"rtmp://media.example.com/app", "media.example.com"}, // no default port known: 0
        {"rtmp://media.example.com:1935/app", "media.example.com:1935"},
        {"  HTTP://Panel.Example.COM:25461  ", "panel.example.com:25461"},
        {"", mask},
        {"   \t ", mask},
        {"no address here", mask},
        {"panel.example.com:8080/live/u/p/1.ts", mask}, // "panel.example.com" reads as a scheme
        {"file:///home/user/list.m3u", mask},
        {"http://panel.example.com:99999/x", mask}, // does not parse
    };
    for (const auto &[address, shown] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(CredentialMasker::maskUrl(QString::fromUtf8(address)).toStdString(), shown);
    }
}
