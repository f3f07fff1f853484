#include "content/account/local_profile_service.h"

#include "platform/async/clock.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

template <typename T>
T run(QCoro::Task<T> task)
{
    return tesk::testing::waitFor(std::move(task));
}

// Records every prefix handed over, as the user-content store would receive it.
class RecordingSink final : public ProfileScopeSink {
public:
    QCoro::Task<> setProfilePrefix(QString prefix) override
    {
        prefixes.append(prefix);
        co_return;
    }
    QStringList prefixes;
};

struct LocalProfileServiceTest : ::testing::Test {
    ScopedManualClock clock;
    tesk::testing::ScopedPreferences prefs;
    RecordingSink sink;
    std::unique_ptr<LocalProfileService> service = make();

    std::unique_ptr<LocalProfileService> make()
    {
        auto made = std::make_unique<LocalProfileService>(&prefs.store());
        made->setScopeSink(&sink);
        return made;
    }
    // A new service over a reopened file, as after a restart.
    void restart()
    {
        prefs.reopen();
        service = make();
        run(service->init());
    }
    std::string stored(const char *key) { return prefs->getString(QString::fromLatin1(key), QStringLiteral("<absent>")).toStdString(); }
};

} // namespace

TEST_F(LocalProfileServiceTest, FirstStartHasTheDefaultProfileActiveWithAnEmptyPrefix)
{
    QSignalSpy spy(service.get(), &LocalProfileService::changed);
    run(service->init());
    ASSERT_EQ(service->profiles().size(), 1);
    EXPECT_EQ(service->active().id, QStringLiteral("default"));
    EXPECT_EQ(service->active().name, QStringLiteral("TESK"));
    EXPECT_EQ(service->active().color, 0xFF4F8EF7u);
    EXPECT_EQ(service->scopePrefix(), QString());
    EXPECT_EQ(sink.prefixes, QStringList{QString()});
    EXPECT_EQ(spy.count(), 1);
    run(service->init()); // once per process
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(LocalProfileServiceTest, StoredFormsAreExactAndSurviveARestart)
{
    clock->setWallTime(QDateTime::fromMSecsSinceEpoch(1767225600123, Qt::UTC));
    run(service->init());
    const auto added = run(service->addProfile(QStringLiteral("  Ana  ")));
    ASSERT_TRUE(added);
    run(service->switchTo(added->id));
    run(service->saveLocaleForActive(QStringLiteral("pt")));
    EXPECT_EQ(stored("tesk.profiles.v1"),
              R"([{"id":"default","name":"TESK","color":4283404023},{"id":"1767225600123","name":"Ana","color":4293212469,"locale":"pt"}])");
    EXPECT_EQ(stored("tesk.profiles.active"), "1767225600123");
    EXPECT_EQ(service->scopePrefix(), QStringLiteral("pf1767225600123|"));

    restart();
    EXPECT_EQ(service->activeId(), QStringLiteral("1767225600123"));
    EXPECT_EQ(service->active().locale, QStringLiteral("pt"));
    EXPECT_EQ(sink.prefixes.last(), QStringLiteral("pf1767225600123|"));
}

TEST_F(LocalProfileServiceTest, StoredListsAreReadAsTheyStand)
{
    struct Case {
        const char *profiles;
        const char *active;
        std::vector<const char *> ids;
        const char *activeId;
    };
    const Case cases[] = {
        {"[]", nullptr, {"default"}, "default"},
        {R"([{"id":"5","name":"Bea"}])", "5", {"5"}, "5"},           // no default profile: kept so
        {R"([{"id":"5"},{"id":"6"}])", "99", {"5", "6"}, "5"},        // gone active id: the first one
    };
    for (const Case &c : cases) {
        prefs->setString(QStringLiteral("tesk.profiles.v1"), QString::fromUtf8(c.profiles));
        if (c.active)
            prefs->setString(QStringLiteral("tesk.profiles.active"), QString::fromUtf8(c.active));
        restart();
        QStringList ids;
        for (const LocalProfile &profile : service->profiles())
            ids.append(profile.id);
        QStringList expected;
        for (const char *id : c.ids)
            expected.append(QString::fromUtf8(id));
        EXPECT_EQ(ids, expected) << c.profiles;
        EXPECT_EQ(service->activeId(), QString::fromUtf8(c.activeId)) << c.profiles;
    }
    // Missing name and colour read as the documented defaults.
    prefs->setString(QStringLiteral("tesk.profiles.v1"), QStringLiteral(R"([{"id":"7"}])"));
    restart();
    EXPECT_EQ(service->active().name, QStringLiteral("Perfil"));
    EXPECT_EQ(service->active().color, 4283404023u);
}

TEST_F(LocalProfileServiceTest, AnUndecodableListGivesTheDefaultProfileAndIsKeptAsideBeforeTheFirstWrite)
{
    prefs->setString(QStringLiteral("tesk.profiles.v1"), QStringLiteral("{not json"));
    restart();
    ASSERT_EQ(service->profiles().size(), 1);
    EXPECT_EQ(service->active().id, QStringLiteral("default"));
    EXPECT_EQ(stored("tesk.profiles.v1"), "{not json"); // nothing written yet
    run(service->renameActive(QStringLiteral("Casa")));
    EXPECT_EQ(stored("tesk.profiles.v1.unreadable"), "{not json");
    EXPECT_EQ(stored("tesk.profiles.v1"), R"([{"id":"default","name":"Casa","color":4283404023}])");
}

TEST_F(LocalProfileServiceTest, NamesColoursLimitAndIds)
{
    run(service->init());
    run(service->addProfile(QStringLiteral("B")));
    run(service->addProfile(QStringLiteral("C")));
    // Same millisecond: the id moves on by one.
    const auto fourth = run(service->addProfile(QStringLiteral("   ")));
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->name, QStringLiteral("Perfil 4"));
    EXPECT_EQ(fourth->color, 0xFFFF9800u);
    const QString base = QString::number(clock->nowMs());
    EXPECT_EQ(service->profiles()[1].id, base);
    EXPECT_EQ(service->profiles()[2].id, QString::number(clock->nowMs() + 1));
    EXPECT_EQ(fourth->id, QString::number(clock->nowMs() + 2));
    EXPECT_EQ(service->activeId(), QStringLiteral("default")); // adding does not switch
    run(service->addProfile(QStringLiteral("E")));
    EXPECT_FALSE(service->canAddProfile());
    const std::string before = stored("tesk.profiles.v1");
    EXPECT_FALSE(run(service->addProfile(QStringLiteral("F"))));
    EXPECT_EQ(stored("tesk.profiles.v1"), before);

    // After a removal the colour follows the new count (colours can repeat).
    run(service->removeProfile(fourth->id));
    const auto again = run(service->addProfile(QStringLiteral("G")));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->color, 0xFF9C27B0u);
}

TEST_F(LocalProfileServiceTest, RenameTrimsAndIgnoresBlanksAndLocaleDoesNotNotify)
{
    run(service->init());
    QSignalSpy spy(service.get(), &LocalProfileService::changed);
    run(service->renameActive(QStringLiteral("   ")));
    EXPECT_EQ(service->active().name, QStringLiteral("TESK"));
    run(service->renameActive(QStringLiteral("  Sala ")));
    EXPECT_EQ(service->active().name, QStringLiteral("Sala"));
    EXPECT_EQ(spy.count(), 1);
    run(service->saveLocaleForActive(QStringLiteral("fr")));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(stored("tesk.profiles.v1"), R"([{"id":"default","name":"Sala","color":4283404023,"locale":"fr"}])");
}

TEST_F(LocalProfileServiceTest, RemovingAProfileTakesExactlyItsListsAndFallsBackToDefault)
{
    prefs->setString(QStringLiteral("tesk.profiles.v1"),
                     QStringLiteral(R"([{"id":"default","name":"A"},{"id":"12","name":"B"},{"id":"123","name":"C"}])"));
    prefs->setString(QStringLiteral("tesk.profiles.active"), QStringLiteral("12"));
    const QStringList kept{QStringLiteral("tesk.user.my_list.pf123|p1"), QStringLiteral("tesk.user.history.pf123|p1"),
                           QStringLiteral("tesk.user.my_list.p1"), QStringLiteral("tesk.user.history"),
                           QStringLiteral("tesk.user.fav_entries.pf123|multi:a+b")};
    const QStringList gone{QStringLiteral("tesk.user.my_list.pf12|p1"), QStringLiteral("tesk.user.history.pf12|"),
                           QStringLiteral("tesk.user.fav_entries.pf12|multi:a+b")};
    for (const QString &key : kept + gone)
        prefs->setStringList(key, {QStringLiteral("x")});
    restart();
    run(service->removeProfile(QStringLiteral("default")));
    EXPECT_EQ(service->profiles().size(), 3);
    run(service->removeProfile(QStringLiteral("12")));
    EXPECT_EQ(service->activeId(), QStringLiteral("default"));
    EXPECT_EQ(sink.prefixes.last(), QString());
    QStringList userKeys = prefs->keys(QStringLiteral("tesk.user."));
    userKeys.sort();
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(userKeys, expected);
    EXPECT_EQ(stored("tesk.profiles.active"), "default");
}

TEST_F(LocalProfileServiceTest, SwitchIgnoresUnknownAndCurrentIdsAndHandsThePrefixBeforeNotifying)
{
    run(service->init());
    const auto added = run(service->addProfile(QStringLiteral("B")));
    QStringList prefixAtNotification;
    QObject::connect(service.get(), &LocalProfileService::changed,
                     [this, &prefixAtNotification] { prefixAtNotification.append(sink.prefixes.last()); });
    run(service->switchTo(QStringLiteral("nope")));
    run(service->switchTo(QStringLiteral("default")));
    EXPECT_TRUE(prefixAtNotification.isEmpty());
    run(service->switchTo(added->id));
    EXPECT_EQ(prefixAtNotification, QStringList{QStringLiteral("pf") + added->id + QStringLiteral("|")});
}

TEST(LocalProfileTest, InitialIsTheFirstCharacterUpperCaseOrQuestionMark)
{
    LocalProfile profile;
    profile.name = QStringLiteral("  émile ");
    EXPECT_EQ(profile.initial(), QStringLiteral("É"));
    profile.name = QStringLiteral("   ");
    EXPECT_EQ(profile.initial(), QStringLiteral("?"));
    profile.color = 0x80FF0000;
    EXPECT_EQ(profile.qcolor().alpha(), 0x80);
    EXPECT_EQ(profile.qcolor().red(), 0xFF);
}
