// The player screen's keys: one table of rules (which key, in which state, does what),
// and the Back key that closes the innermost layer first.
#include "playback/vod/video_player_screen.h"

#include "platform/async/async.h"

#include <algorithm>

namespace tesk {

using std::chrono::milliseconds;

namespace {

bool isMenuKey(const KeyInput &input)
{
    return input.key == Qt::Key_Menu;
}
bool isOkOrSpace(const KeyInput &input)
{
    // The scrub, tier and bare-video rules use this test, so Space works like OK there; the
    // countdown, audio-delay panel and side list test the Ok action alone.
    return input.action == KeyInput::Action::Ok || input.key == Qt::Key_Space;
}
bool isDownOrMenu(const KeyInput &input)
{
    // Menu doubles as Down: it reveals the buttons over bare video, steps from tier to tier and
    // moves down in the side list.
    return input.action == KeyInput::Action::Down || isMenuKey(input);
}
bool is(const KeyInput &input, KeyInput::Action action)
{
    return input.action == action;
}

} // namespace

// Builds the table that handleKey() scans from top to bottom. Order is part of the logic: a group
// for an open layer ends in an anyKey rule that swallows the rest, so a rule placed below it is
// not reached while that layer is open. The conditions capture this and read the state at each key
// press, not when the table is built.
std::vector<VideoPlayerScreen::KeyRule> VideoPlayerScreen::buildKeyRules()
{
    using A = KeyInput::Action;
    auto always = [] { return true; };
    auto anyKey = [](const KeyInput &) { return true; };
    auto action = [](A a) { return [a](const KeyInput &input) { return is(input, a); }; };
    auto keys = [](std::initializer_list<int> list) {
        // Copied into a vector because the array behind an initializer_list is gone by the time
        // the returned test runs.
        std::vector<int> wanted(list);
        return [wanted](const KeyInput &input) {
            return std::find(wanted.begin(), wanted.end(), input.key) != wanted.end();
        };
    };
    auto counting = [this] { return m_autoNextLeft > 0; };
    auto notLive = [this] { return !isLive(); };
    auto queued = [this] { return hasQueue(); };
    auto scrubbing = [this] { return m_scrubTarget.has_value(); };
    auto syncing = [this] { return m_syncOpen; };
    auto listing = [this] { return m_sideList.has_value(); };
    auto tierShown = [this] { return m_tier != CtrlTier::hidden; };
    // Testing the tier is enough, since the countdown, panel and list groups above have already
    // taken their keys.
    auto bare = [this] { return m_tier == CtrlTier::hidden; };
    auto handled = [](std::function<void()> fn) {
        return [fn = std::move(fn)](const KeyInput &) {
            fn();
            return Outcome::Handled;
        };
    };
    auto leftOrRight = [](const KeyInput &input) { return is(input, A::Left) || is(input, A::Right); };

    return {
        // The auto-next countdown takes every key first.
        {counting, [](const KeyInput &i) { return is(i, A::Back) || is(i, A::Left); },
         handled([this] { cancelAutoNext(); })},
        {counting, action(A::Ok), handled([this] { playNextNow(); })},
        {counting, anyKey, handled([] {})},
        // Media keys.
        {always, keys({Qt::Key_MediaTogglePlayPause}), handled([this] {
             // The media keys stand above the scrub, panel and list groups, so they work while one
             // of those is open and do not commit a pending scrub.
             m_notifier->togglePlay();
             revealPrimary();
         })},
        {always, keys({Qt::Key_MediaPlay}), handled([this] {
             m_notifier->play();
             revealPrimary();
         })},
        {always, keys({Qt::Key_MediaPause}), handled([this] {
             m_notifier->pause();
             revealPrimary();
         })},
        {notLive, keys({Qt::Key_AudioForward}), handled([this] { nudgeSeek(true); })},
        {notLive, keys({Qt::Key_AudioRewind}), handled([this] { nudgeSeek(false); })},
        {queued, keys({Qt::Key_MediaNext}), handled([this] { playAt(m_index + 1); })},
        {queued, keys({Qt::Key_MediaPrevious}), handled([this] { playAt(m_index - 1); })},
        {always, action(A::Back), handled([this] {
             // The key counts as handled either way; only a true answer, with no layer left to
             // close, emits closeNow.
             if (handleBack())
                 emit closeNow();
         })},
        // A pending scrub.
        {scrubbing, action(A::Left), handled([this] { nudgeSeek(false); })},
        {scrubbing, action(A::Right), handled([this] { nudgeSeek(true); })},
        {scrubbing, isOkOrSpace, handled([this] { detach(commitSeek(), "player: scrub commit"); })},
        {scrubbing, anyKey,
         [this](const KeyInput &) {
             // Any other key commits the jump and then still does its own work: Continue sends it
             // on to the panel, list, tier or bare-video rules.
             detach(commitSeek(), "player: scrub commit");
             return Outcome::Continue;
         }},
        // The audio-delay panel.
        {syncing, action(A::Ok), handled([this] {
             m_syncOpen = false;
             // Keys taken by the panel end the scan before the tier rule that restarts the hide
             // timer, so closing the panel restarts it here.
             armHide();
             emit changed();
         })},
        {syncing, action(A::Left), handled([this] { stepAudioDelay(-kAudioDelayStep); })},
        {syncing, action(A::Right), handled([this] { stepAudioDelay(kAudioDelayStep); })},
        {syncing, anyKey, handled([] {})},
        // The side list.
        {listing, action(A::Left), handled([this] { closeSideList(); })},
        {listing, action(A::Up), handled([this] {
             m_sideIdx = std::max(0, m_sideIdx - 1);
             emit changed();
         })},
        {listing, isDownOrMenu, handled([this] {
             // Stops at the last track: with 3 tracks, index 2 gives min(3, 2) = 2. With no
             // tracks, min(1, -1) = -1 is raised to 0, so index 0 does not prove that a track
             // exists.
             m_sideIdx = std::max(0, std::min(m_sideIdx + 1, int(sideTracks().size()) - 1));
             emit changed();
         })},
        {listing, action(A::Ok), handled([this] { detach(applySideSelection(), "player: track choice"); })},
        {listing, anyKey, handled([] {})},
        // A shown tier: every key first restarts the hide timer.
        {tierShown, anyKey,
         [this](const KeyInput &) {
             armHide();
             return Outcome::Continue;
         }},
        {tierShown, leftOrRight,
         [this](const KeyInput &input) {
             const int last = int(currentActions().size()) - 1;
             const int step = is(input, KeyInput::Action::Left) ? -1 : 1;
             // Focus stops at both ends instead of wrapping. The inner max keeps the upper bound
             // at 0 for an empty list, as std::clamp is undefined when the upper bound is below
             // the lower.
             m_focusIdx = std::clamp(m_focusIdx + step, 0, std::max(0, last));
             emit changed();
             return Outcome::Handled;
         }},
        {tierShown, isOkOrSpace, handled([this] {
             const QList<PlayerAction> actions = currentActions();
             // With an empty action list the focus index is still 0, so the bounds must be checked
             // before indexing.
             if (m_focusIdx >= 0 && m_focusIdx < actions.size())
                 activate(actions[m_focusIdx]);
         })},
        {tierShown, isDownOrMenu, handled([this] {
             // Down goes from primary to secondary to hidden, while Up below goes from secondary
             // to primary to hidden.
             showTier(m_tier == CtrlTier::primary ? CtrlTier::secondary : CtrlTier::hidden);
         })},
        {tierShown, action(A::Up), handled([this] {
             showTier(m_tier == CtrlTier::secondary ? CtrlTier::primary : CtrlTier::hidden);
         })},
        {tierShown, anyKey, handled([] {})},
        // Bare video.
        {bare, isOkOrSpace, handled([this] {
             m_notifier->togglePlay();
             revealPrimary();
         })},
        {bare, [](const KeyInput &i) { return is(i, A::Up) || isDownOrMenu(i); }, handled([this] { revealPrimary(); })},
        {[bare, notLive] { return bare() && notLive(); }, action(A::Left), handled([this] { nudgeSeek(false); })},
        {[bare, notLive] { return bare() && notLive(); }, action(A::Right), handled([this] { nudgeSeek(true); })},
    };
}

bool VideoPlayerScreen::handleKey(const KeyInput &input)
{
    // Repeats count as presses, so a held arrow keeps stepping; other key events are left
    // unhandled.
    if (!m_mounted || !input.isDownOrRepeat())
        return false;
    if (hasError())
        return handleErrorViewKey(input);
    for (const KeyRule &rule : m_rules) {
        // Conditions are evaluated during the scan, so a rule that returned Continue may already
        // have changed the state seen here.
        if (!rule.when() || !rule.key(input))
            continue;
        const Outcome outcome = rule.effect(input);
        if (outcome == Outcome::Handled)
            return true;
        if (outcome == Outcome::PassOn)
            return false;
    }
    // Reached when no rule takes the key, for example Left over bare video on a live source.
    return false;
}

// Replaces the whole rule table while the player is in error. Arrows, OK and Back ask to close;
// other keys, media keys among them, are swallowed without effect.
bool VideoPlayerScreen::handleErrorViewKey(const KeyInput &input)
{
    using A = KeyInput::Action;
    switch (input.action) {
    case A::Back:
    case A::Ok:
    case A::Up:
    case A::Down:
    case A::Left:
    case A::Right:
        requestClose();
        break;
    case A::Other:
        break;
    }
    return true;
}

// Serves both the Back key and allowPop(), closing at most one layer per call. From the secondary
// tier with nothing else open, the first call shows the primary tier, the second hides it and the
// third returns true.
bool VideoPlayerScreen::handleBack()
{
    if (!m_mounted)
        return true;
    if (m_scrubTarget) {
        cancelScrub();
    } else if (m_autoNextLeft > 0) {
        // Comes from a close request through allowPop(), since the countdown rules take the Back
        // key before it gets here.
        cancelAutoNext();
    } else if (m_syncOpen) {
        m_syncOpen = false;
        armHide();
    } else if (m_sideList) {
        closeSideList();
    } else if (m_tier == CtrlTier::secondary) {
        showTier(CtrlTier::primary);
    } else if (m_tier == CtrlTier::primary) {
        showTier(CtrlTier::hidden);
    } else {
        return true;
    }
    emit changed();
    return false;
}

} // namespace tesk
