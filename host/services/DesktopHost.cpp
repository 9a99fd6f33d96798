/*
 * Answers the game's host method calls on a desktop: reminders, browser links, analytics, adverts,
 * shares and the exit question. The constructor stores the services, fills in defaults and
 * registers a handler for each method name and signature. A call is recorded, its arguments are
 * checked, and then the handler acts. Reminders go to desktop timers when there are any, otherwise
 * to a schedule that has to be polled; failed timers move into that schedule. Dialogs answer
 * through callbacks, and in automated runs the host gives the answer itself and opens no browser
 * page.
 */
#include "host/services/DesktopHost.h"

#include <utility>

#include "bridge/NativeCodeLauncher.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/StringFormat.h"
#include "host/overlay/ShareLinks.h"
#include "host/services/AnalyticsLog.h"
#include "host/services/BrowserAddress.h"
#include "host/services/DesktopIconAdModule.h"
#include "host/services/DesktopNotifier.h"
#include "host/services/NetworkInterfaces.h"
#include "host/services/ReminderTimers.h"
#include "host/services/SpawnProcessLauncher.h"

namespace {

// JNI method descriptors: argument types stand in the brackets and the result type after them, so
// kTwoTexts takes two strings and returns nothing (V).
constexpr const char* kText = "(Ljava/lang/String;)V";
constexpr const char* kTwoTexts = "(Ljava/lang/String;Ljava/lang/String;)V";
constexpr const char* kNothing = "()V";
constexpr const char* kNotificationTitle = "Sorvel";

// A text from outside as it goes into a log line: one line, of a bounded length.
std::string oneLine(const std::string& text) {
    return engine::forLog(text);
}

// Reads the arguments a method expects; a call with other ones is logged and ignored.
class Args {
  public:
    // Keeps a reference to the argument list and the bare name pointer, so an Args must not
    // outlive the call it was made for.
    Args(const char* method, const std::vector<HostArg>& args) : method_(method), args_(args) {}

    // Null when the index is past the end or the argument is of another kind. The pointer leads
    // into the caller's list, not into this object, so it stays valid after a temporary Args is
    // gone, as in the one-line uses below.
    const std::string* text(size_t i) const {
        const auto* value = i < args_.size() ? std::get_if<std::string>(&args_[i]) : nullptr;
        if (!value) {
            complain(i);
        }
        return value;
    }
    // A pointer rather than a value, so that an argument of 0 can be told from a missing one.
    const int* number(size_t i) const {
        const auto* value = i < args_.size() ? std::get_if<int>(&args_[i]) : nullptr;
        if (!value) {
            complain(i);
        }
        return value;
    }

  private:
    // One line per call, however many arguments are wrong.
    void complain(size_t i) const {
        if (!complained_) {
            // The log counts arguments from 1: index 0 is reported as argument 1.
            engine::logWarning("host method %s: argument %zu missing or of the wrong kind", method_,
                               i + 1);
        }
        complained_ = true;
    }
    // Mutable because the const readers set it through complain().
    mutable bool complained_ = false;
    const char* method_;
    const std::vector<HostArg>& args_;
};

}  // namespace

DesktopHost::DesktopHost(Services services)
    : post_(std::move(services.post)),
      automated_(services.automated),
      quit_(std::move(services.quit)),
      dialogs_(std::move(services.dialogs)),
      timers_(std::move(services.timers)),
      notifier_(std::move(services.notifier)),
      launcher_(std::move(services.launcher)),
      adverts_(std::make_shared<AdvertState>()) {
    // Comes before the notifier, which is built on the launcher. Later code calls launcher_
    // without a null check and relies on this default.
    if (!launcher_) {
        launcher_ = std::make_shared<SpawnProcessLauncher>();
    }
    // Automated runs keep to themselves: due reminders are logged, not shown.
    if (!notifier_ && !automated_) {
        notifier_ = std::make_shared<DesktopNotifier>(launcher_);
    }
    // The handlers capture `this`, so they may only be called while this host is alive and at the
    // same address.
    registerAll();
}

DesktopHost::~DesktopHost() {
    // Runs while the members still exist, so a reminder whose timer failed late still reaches the
    // schedule.
    finishReminders();
}

// Wraps the method so that each call is recorded before it runs; a call with wrong arguments
// therefore shows up in calls_ too, although its handler then does nothing.
void DesktopHost::add(const std::string& name, const std::string& signature, Method method) {
    registerMethod(name, signature,
                   [this, name, signature, method = std::move(method)](const auto& args) {
                       calls_.push_back({name, signature, args});
                       return method(args);
                   });
}

// Only the handlers whose signature ends in Z give a meaningful result; those ending in V return
// false as a filler.
void DesktopHost::registerAll() {
    add("showLocalNotification", "(Ljava/lang/String;II)V", [this](const auto& raw) {
        Args args("showLocalNotification", raw);
        // All three are read before the test, through one Args, so a call with several wrong
        // arguments gives a single warning.
        const std::string* text = args.text(0);
        const int* seconds = args.number(1);
        const int* id = args.number(2);
        if (text && seconds && id) {
            // The reminder holds an absolute due time: at clock 1000 with a delay of 60 it is
            // 1060. Widening to 64 bits before adding keeps a large delay from overflowing.
            const ScheduledNotification reminder{*id, *text,
                                                 int64_t{engine::Clock::now()} + *seconds};
            // The timer takes the relative delay as well as the reminder; the due time inside the
            // reminder is what counts if the timer fails and the schedule takes over.
            if (timers_) {
                engine::logDebug("reminder %d: desktop timer in %d s", *id, *seconds);
                timers_->schedule(reminder, *seconds);
            } else {
                // The explanation is logged once per host, not for each reminder.
                if (!toldFileReminders_) {
                    toldFileReminders_ = true;
                    if (automated_) {
                        // Runs that play themselves leave no timers behind on purpose.
                        engine::logDebug("reminders: kept in %s (automated run)",
                                         NotificationSchedule::kFileName);
                    } else {
                        engine::logInfo(
                            "reminders: no systemd user session with notify-send here, so they "
                            "are kept in %s and shown only while the game runs",
                            NotificationSchedule::kFileName);
                    }
                }
                engine::logDebug("reminder %d scheduled in %d s", *id, *seconds);
                schedule_.schedule(reminder);
            }
        }
        return false;
    });
    add("cancelLocalNotification", "(I)V", [this](const auto& raw) {
        if (const int* id = Args("cancelLocalNotification", raw).number(0)) {
            engine::logDebug("reminder %d cancelled", *id);
            if (timers_) {
                timers_->cancel(*id);
            }
            // One kept in the file (without timers, or when its timer failed) goes too.
            schedule_.cancel(*id);
        }
        return false;
    });

    add("showReview", kText, [this](const auto& raw) {
        if (const std::string* id = Args("showReview", raw).text(0)) {
            // An id with a '/' in it, for example, gives no address; openInBrowser then logs the
            // id as refused and opens nothing.
            openInBrowser("showReview", BrowserAddress::forStorePackage(*id), *id);
        }
        return false;
    });
    add("openUrl", kText, [this](const auto& raw) {
        if (const std::string* url = Args("openUrl", raw).text(0)) {
            openInBrowser("openUrl", BrowserAddress::forLink(*url), *url);
        }
        return false;
    });

    // A missing or wrong argument counts as not installed.
    add("isInstalled", "(Ljava/lang/String;)Z", [this](const auto& raw) {
        const std::string* id = Args("isInstalled", raw).text(0);
        return id && installed_.isInstalled(*id);
    });
    add("isNetworkConnected", "()Z", [this](const auto&) {
        // Tests whether an override is set, not its value, so an override of false reports no
        // network even when an interface is connected.
        if (networkOverride_) {
            return *networkOverride_;
        }
        return NetworkInterfaces::anyConnected(NetworkInterfaces::read());
    });

    add("CCGATrackerSendView", kText, [](const auto& raw) {
        if (const std::string* view = Args("CCGATrackerSendView", raw).text(0)) {
            AnalyticsLog::append(*view);
        }
        return false;
    });

    // Builds a handler that counts one kind of advert and stamps its time; the member pointers
    // choose the fields. The handler outlives this function, so it captures by value, and `what`
    // has to be a string literal or live as long.
    auto fullScreenAdvert = [this](const char* what, int AdvertState::*count,
                                   int32_t AdvertState::*time) {
        return [this, what, count, time](const auto&) {
            engine::logDebug("advert: %s", what);
            ++((*adverts_).*count);
            (*adverts_).*time = engine::Clock::now();
            return false;
        };
    };
    add("showAdmobInterstitial", kNothing,
        fullScreenAdvert("interstitial", &AdvertState::interstitialCount,
                         &AdvertState::lastInterstitialTime));
    // Wraps the counting handler because a second step follows. The advert is counted before the
    // question is asked, so it counts even when the player stays.
    add("showEndAd", kNothing,
        [this, count = fullScreenAdvert("exit advert", &AdvertState::exitAdCount,
                                        &AdvertState::lastExitAdTime)](const auto& raw) {
            count(raw);
            // The desktop's exit advert is its exit confirmation.
            confirmExit();
            return false;
        });
    add("showGoodAd", kNothing,
        fullScreenAdvert("return advert", &AdvertState::returnAdCount,
                         &AdvertState::lastReturnAdTime));

    // Sets a flag instead of counting, so repeating a call changes nothing.
    auto banner = [this](const char* what, bool AdvertState::*flag, bool value) {
        return [this, what, flag, value](const auto&) {
            engine::logDebug("advert: %s", what);
            (*adverts_).*flag = value;
            return false;
        };
    };
    // Prepared and visible are separate flags: preparing does not show the banner, and hiding it
    // leaves it prepared.
    add("initFooterAdMob", kNothing,
        banner("footer banner prepared", &AdvertState::footerBannerReady, true));
    add("showAdmobBanner", kNothing,
        banner("footer banner shown", &AdvertState::footerBannerVisible, true));
    add("hideAdmobBanner", kNothing,
        banner("footer banner hidden", &AdvertState::footerBannerVisible, false));
    add("showHeaderBanner", kNothing,
        banner("header banner shown", &AdvertState::headerBannerVisible, true));
    add("hideHeaderBanner", kNothing,
        banner("header banner hidden", &AdvertState::headerBannerVisible, false));

    struct ShareMethod {
        const char* name;
        const char* signature;
        const char* network;
        bool withPicture;
        bool reportCompletion;
    };
    // A row with withPicture true needs a signature with two texts: its handler insists on a
    // second argument and drops the call without one.
    const ShareMethod shares[] = {
        {"openTweetDialog", kTwoTexts, "Twitter", true, false},
        {"openTweetDialogCallback", kTwoTexts, "Twitter", true, true},
        {"openFacebookDialog", kText, "Facebook", false, false},
        {"openFacebookDialogCallback", kText, "Facebook", false, true},
        {"openLineDialog", kText, "LINE", false, false},
        {"openLineDialogCallback", kText, "LINE", false, true},
    };
    for (const ShareMethod& m : shares) {
        // The row is captured by value, since the table is gone by the time a call arrives.
        add(m.name, m.signature, [this, m](const auto& raw) {
            Args args(m.name, raw);
            const std::string* text = args.text(0);
            // The second argument is read only where a picture is expected; otherwise every plain
            // share would log a warning.
            const std::string* picture = m.withPicture ? args.text(1) : nullptr;
            if (text && (picture || !m.withPicture)) {
                share(m.network, *text, picture ? *picture : std::string(), m.reportCompletion);
            }
            return false;
        });
    }
}

// Presents the dialog and lets its answer finish the share. Without a dialog, the share is
// finished at once with the automatic answer.
void DesktopHost::share(const char* network, const std::string& text, const std::string& picture,
                        bool reportCompletion) {
    const std::string name = network;
    // Holds copies of the texts, because the answer can come long after this call has returned and
    // its references are gone.
    auto answered = [this, name, text, reportCompletion](ShareAnswer answer) {
        finishShare(name, text, answer, reportCompletion, !automated_);
    };
    if (dialogs_ && dialogs_->presentShare({name, text, picture}, answered)) {
        if (automated_) {
            answerForThePlayer(autoAnswer_ == ShareAnswer::Complete);
        }
        return;
    }
    // Passes byPlayer as false even in a normal run: nobody confirmed the share, so no browser
    // opens.
    finishShare(name, text, autoAnswer_, reportCompletion, false);
}

// byPlayer decides what completion takes. A player's share needs a page and a started browser
// before it is reported; an automatic one opens nothing and counts as completed even when there is
// no page.
void DesktopHost::finishShare(const std::string& network, const std::string& text,
                              ShareAnswer answer, bool reportCompletion, bool byPlayer) {
    const char* net = network.c_str();
    if (answer == ShareAnswer::Cancel) {
        engine::logDebug("share to %s cancelled%s", net, byPlayer ? "" : " (automatic answer)");
        return;
    }
    const std::optional<std::string> page = ShareLinks::sharePage(network, text);
    if (!byPlayer) {
        engine::logDebug("share to %s completed by the automatic answer; its page: %s", net,
                         page ? oneLine(*page).c_str() : "(none)");
    } else if (!page) {
        engine::logWarning("share to %s: no web page takes this share; nothing is reported", net);
        return;
    } else if (!launcher_->launch("xdg-open", {*page})) {
        // Nothing was shared, so nothing is reported (the launcher has said why).
        engine::logWarning("share to %s: the browser could not be opened", net);
        return;
    } else {
        engine::logInfo("share to %s: opened %s", net, oneLine(*page).c_str());
    }
    // Reached only by completed shares; the methods without a callback end here.
    if (!reportCompletion) {
        return;
    }
    if (!post_) {
        engine::logWarning("share to %s completed but no drawing-thread queue is wired", net);
        return;
    }
    // The completion changes scenes and saved state: it runs after this host call returns.
    post_([] { callbackShare(); });
}

// Without dialogs nothing is asked and the game goes on running.
void DesktopHost::confirmExit() {
    if (!dialogs_) {
        return;
    }
    auto answered = [this](bool quit) {
        engine::logDebug("exit confirmation: %s", quit ? "quit" : "stay");
        if (quit && quit_) {
            quit_();
        }
    };
    // An automated run answers no, so an exit advert does not end it.
    if (dialogs_->presentExit(answered) && automated_) {
        answerForThePlayer(false);
    }
}

// Needs dialogs_ to be set; both callers have just presented a dialog through it.
void DesktopHost::answerForThePlayer(bool confirm) {
    if (!post_) {
        dialogs_->answer(confirm);
        return;
    }
    // A frame later, so that a screenshot taken meanwhile shows the dialog.
    post_([dialogs = dialogs_, confirm] { dialogs->answer(confirm); });
}

// An empty address means the link was refused; `requested` is the original text and serves only
// for that log line.
void DesktopHost::openInBrowser(const std::string& method,
                                const std::optional<std::string>& address,
                                const std::string& requested) {
    if (!address) {
        engine::logWarning("%s refused: \"%s\" is not an http, https or store link", method.c_str(),
                           oneLine(requested).c_str());
        return;
    }
    if (automated_) {
        // A run that plays itself (the bot, a script, the tests) must not open pages in the
        // browser of whoever started it.
        engine::logInfo("%s: would open %s (automated run)", method.c_str(),
                        oneLine(*address).c_str());
        return;
    }
    engine::logInfo("%s: opening %s", method.c_str(), oneLine(*address).c_str());
    // A failed start is logged by the launcher.
    launcher_->launch("xdg-open", {*address});
}

int DesktopHost::pollDueNotifications() {
    // Taken first, so that a failed timer's reminder that is already due is shown in this same
    // poll.
    takeFailedTimers();
    auto due = schedule_.takeDue(engine::Clock::now());
    for (const auto& n : due) {
        // Falls back to the log when there is no notifier or it reports failure. The returned
        // count includes these reminders too.
        if (!notifier_ || !notifier_->notify(kNotificationTitle, n.text)) {
            engine::logInfo("reminder %d: %s", n.id, oneLine(n.text).c_str());
        }
    }
    return static_cast<int>(due.size());
}

// Lists what the schedule holds, including timers that have failed so far; reminders still in the
// care of a desktop timer are not in it.
const std::vector<ScheduledNotification>& DesktopHost::pendingNotifications() {
    takeFailedTimers();
    return schedule_.pending();
}

void DesktopHost::finishReminders() {
    if (timers_) {
        // Waiting has to come first: failures collected earlier would miss timers still being
        // worked on.
        timers_->waitUntilIdle();
        takeFailedTimers();
    }
}

// Moves reminders whose desktop timer failed into the schedule. They keep their absolute due time,
// so one due at 1060 is not put off by the move.
void DesktopHost::takeFailedTimers() {
    if (!timers_) {
        return;
    }
    for (ScheduledNotification& reminder : timers_->takeFailures()) {
        schedule_.schedule(std::move(reminder));
    }
}

void DesktopHost::setInstalledPackages(std::set<std::string> packages) {
    installed_.setExtraPackages(std::move(packages));
}

// The module gets the same advert state that the advert handlers above write to, not a copy.
std::shared_ptr<DesktopIconAdModule> DesktopHost::createIconAdModule() {
    return std::make_shared<DesktopIconAdModule>(adverts_);
}
