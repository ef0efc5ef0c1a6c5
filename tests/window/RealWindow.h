// The real-window suite's ground: a private X server (Xvfb, 1280x800) for the test program, the
// xcb platform, and a driver that plays a person on the modal windows as they open, with key and
// mouse events. A missing X server skips the suite, and fails it under CI=true.
// KESTROVA_WINDOW_MANAGER names a window manager to run on the server (e.g. openbox).
// KESTROVA_XVFB_POOL names a folder of servers that the programs ctest starts take in turn, one
// program a server at a time (a server's start cost each row more than the row's own windows).
#pragma once

#include "ui/base/UGuardedSlots.h"

#include "core/app/UExceptionReport.h"
#include "support/UConf.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace realwindow {

constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 800;

/// Starts Xvfb on a free display for the whole test program and points DISPLAY at it.
class XServer : public testing::Environment {
public:
    /// Why no X server runs (empty when one does).
    static std::string& Problem() {
        static std::string Text;
        return Text;
    }

    void SetUp() override {
        const char* Manager = getenv("KESTROVA_WINDOW_MANAGER");
        const char* Pool = getenv("KESTROVA_XVFB_POOL");
        if (Pool && *Pool && !(Manager && *Manager) && TakeFromPool(Pool))
            return;
        StartOwn();
    }
    void TearDown() override {
        // The toolkit ends the process when its X server goes away under it: it goes first.
        delete QCoreApplication::instance();
        if (FHold) {
            // The pool's server stays for the next program; its slot frees as this one ends.
            xcb_disconnect(FHold);
            FHold = nullptr;
        }
        Stop();
    }

private:
    static std::string ScreenText() {
        return std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight) + "x24";
    }

    /// The server of the first free slot of the pool, started there when it has none (or the one
    /// it had has ended): held by a lock on the slot and a connection of its own until the
    /// program ends. False when the pool cannot be used (the program starts a server of its own).
    bool TakeFromPool(const std::string& Pool) {
        mkdir(Pool.c_str(), 0700);
        for (int Slot = 0; Slot < 64; ++Slot) {
            const std::string Base = Pool + "/slot-" + std::to_string(Slot);
            const int Lock = open((Base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (Lock < 0)
                return false;
            if (flock(Lock, LOCK_EX | LOCK_NB) != 0) {
                close(Lock);
                continue;
            }
            // Kept open (and locked) for the life of the process.
            std::string Display;
            long Pid = 0;
            std::ifstream(Base + ".server") >> Display >> Pid;
            if (!Display.empty() && ServerStillThere(Display, Pid) && Hold(Display))
                return true;
            Display = StartPooled(Base);
            return !Display.empty() && Hold(Display);
        }
        return false;
    }

    /// The process that serves the display's socket (0: none).
    static long ServerPid(const std::string& Display) {
        const int Socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        snprintf(Address.sun_path, sizeof Address.sun_path, "/tmp/.X11-unix/X%s", Display.c_str());
        ucred Peer{};
        socklen_t Length = sizeof Peer;
        const bool Known =
            Socket >= 0 &&
            connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0 &&
            getsockopt(Socket, SOL_SOCKET, SO_PEERCRED, &Peer, &Length) == 0;
        if (Socket >= 0)
            close(Socket);
        return Known ? Peer.pid : 0;
    }

    /// Whether the Xvfb recorded for the slot still serves its display (not another server that
    /// took the number since).
    static bool ServerStillThere(const std::string& Display, long Pid) {
        return Pid > 0 && ServerPid(Display) == Pid;
    }

    /// Connects to the display and points DISPLAY at it; the connection keeps the server from
    /// ending for want of clients while the program runs.
    bool Hold(const std::string& Display) {
        xcb_connection_t* Connection = xcb_connect((":" + Display).c_str(), nullptr);
        if (xcb_connection_has_error(Connection)) {
            xcb_disconnect(Connection);
            return false;
        }
        FHold = Connection;
        setenv("DISPLAY", (":" + Display).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        return true;
    }

    /// Starts an Xvfb for a pool slot, apart from this process (its own session, so that it
    /// outlives it); it ends by itself a minute after its last client, and the suite's cleanup
    /// stops it. Its display and process, written beside the slot's lock (Base); empty when it did
    /// not start.
    std::string StartPooled(const std::string& Base) {
        int Pipe[2];
        if (pipe2(Pipe, O_CLOEXEC) != 0)
            return "";
        const pid_t Child = fork();
        if (Child == 0) {
            setsid();
            if (fork() != 0)
                _exit(0);
            // Nothing of the test's (its output pipes, the slot's lock) stays open in the server.
            const int Null = open("/dev/null", O_RDWR);
            dup2(Null, STDIN_FILENO);
            dup2(Null, STDOUT_FILENO);
            dup2(Null, STDERR_FILENO);
            dup2(Pipe[1], 3);
            close_range(4, ~0U, 0);
            const std::string Screen = ScreenText();
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", Screen.c_str(), "-nolisten",
                   "tcp", "-noreset", "-terminate", "60", "-extension", "GLX",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(Pipe[1]);
        if (Child > 0)
            waitpid(Child, nullptr, 0);
        std::string Display;
        char C = 0;
        while (read(Pipe[0], &C, 1) == 1 && C != '\n')
            Display += C;
        close(Pipe[0]);
        if (Display.empty())
            return "";
        const long Pid = ServerPid(Display);
        if (Pid <= 0)
            return "";
        std::ofstream(Base + ".server") << Display << " " << Pid << "\n";
        return Display;
    }

    void StartOwn() {
        int Pipe[2];
        if (pipe(Pipe) != 0) {
            Problem() = "no pipe for the X server";
            return;
        }
        const std::string Fd = std::to_string(Pipe[1]);
        const std::string Screen =
            std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight) + "x24";
        FPid = fork();
        if (FPid == 0) {
            close(Pipe[0]);
            // The server's own chatter stays out of the test output.
            freopen(getenv("KESTROVA_XVFB_LOG") ? getenv("KESTROVA_XVFB_LOG") : "/dev/null", "w",
                    stderr);
            // Without GLX: the windows draw without OpenGL, and loading the server's software
            // renderer took most of its start (1.5 s -> 0.5 s on a busy machine).
            execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-screen", "0", Screen.c_str(),
                   "-nolisten", "tcp", "-noreset", "-extension", "GLX",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(Pipe[1]);
        std::string Display;
        char C = 0;
        while (read(Pipe[0], &C, 1) == 1 && C != '\n')
            Display += C;
        close(Pipe[0]);
        if (FPid < 0 || Display.empty()) {
            Problem() = "Xvfb could not be started (install the xvfb package)";
            Stop();
            return;
        }
        setenv("DISPLAY", (":" + Display).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (const char* Manager = getenv("KESTROVA_WINDOW_MANAGER"); Manager && *Manager)
            StartWindowManager(Manager);
    }

    /// Runs the window manager on the display (as a user's desktop has one: windows reparented
    /// into frames, moved and activated by it) and waits until it has announced itself.
    void StartWindowManager(const char* Manager) {
        FManagerPid = fork();
        if (FManagerPid == 0) {
            freopen("/dev/null", "w", stderr);
            execlp(Manager, Manager, static_cast<char*>(nullptr));
            _exit(127);
        }
        xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
        const char Name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* Atom = xcb_intern_atom_reply(
            Connection, xcb_intern_atom(Connection, 0, sizeof Name - 1, Name), nullptr);
        const xcb_window_t Root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;
        for (int Try = 0; Atom && Try < 500; ++Try) {
            xcb_get_property_reply_t* Property = xcb_get_property_reply(
                Connection,
                xcb_get_property(Connection, 0, Root, Atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            const bool Announced = Property && xcb_get_property_value_length(Property) > 0;
            free(Property);
            if (Announced)
                break;
            usleep(10000);
        }
        free(Atom);
        xcb_disconnect(Connection);
    }

    void Stop() {
        if (FManagerPid > 0) {
            kill(FManagerPid, SIGTERM);
            waitpid(FManagerPid, nullptr, 0);
            FManagerPid = -1;
        }
        if (FPid > 0) {
            int Status = 0;
            if (waitpid(FPid, &Status, WNOHANG) == FPid)
                fprintf(stderr, "Xvfb had ended: status %d\n", Status);
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
        FPid = -1;
    }
    pid_t FPid = -1;
    pid_t FManagerPid = -1;
    /// The connection that holds a pool's server for this program.
    xcb_connection_t* FHold = nullptr;
};

inline const testing::Environment* const Registered =
    testing::AddGlobalTestEnvironment(new XServer);

/// The application object on the X server, made on first use.
inline QApplication& Application() {
    static int Argc = 1;
    static char Name[] = "Kestrova";
    static char* Argv[] = {Name, nullptr};
    static TKestrovaApplication* App = new TKestrovaApplication(Argc, Argv);
    return *App;
}

/// The texts of the visible labels and buttons of the window that are cut short: "name: text".
inline std::vector<std::string> ClippedTexts(QWidget& Window) {
    std::vector<std::string> Out;
    const auto Check = [&](QWidget& Widget, const QString& Text, int Room) {
        if (Text.isEmpty() || !Widget.isVisible())
            return;
        QString Plain = Text;
        Plain.remove('&');
        const int Needed = Widget.fontMetrics().horizontalAdvance(Plain);
        if (Needed > Room)
            Out.push_back(Widget.objectName().toStdString() + ": " + Plain.toStdString() + " (" +
                          std::to_string(Room) + " of " + std::to_string(Needed) + " px)");
    };
    for (QLabel* Label : Window.findChildren<QLabel*>()) {
        if (Label->wordWrap() || !Label->pixmap().isNull() || Label->textFormat() == Qt::RichText)
            continue;
        // Each line of the label on its own.
        for (const QString& Line : Label->text().split('\n'))
            Check(*Label, Line, Label->contentsRect().width());
    }
    for (QAbstractButton* Button : Window.findChildren<QAbstractButton*>()) {
        // A check box or radio button draws its box (and any icon) before the text; a button
        // needs room for its frame.
        const bool Boxed = Button->inherits("QCheckBox") || Button->inherits("QRadioButton");
        const int Taken =
            Boxed ? 18 + (Button->icon().isNull() ? 0 : Button->iconSize().width()) : 6;
        if (Button->inherits("QToolButton") &&
            qobject_cast<QToolButton*>(Button)->toolButtonStyle() == Qt::ToolButtonIconOnly)
            continue;
        Check(*Button, Button->text(), Button->width() - Taken);
    }
    return Out;
}

/// Whether the window's frame lies on the 1280x800 screen.
inline bool FitsTheScreen(const QWidget& Window) {
    const QRect Frame = Window.frameGeometry();
    return Frame.left() >= 0 && Frame.top() >= 0 && Frame.right() < ScreenWidth &&
           Frame.bottom() < ScreenHeight;
}

/// Plays a person on the modal windows as they open: each step names the window it expects (its
/// objectName, or the text a message box starts with) and acts on it with real events. A window
/// no step expects is a failure and is closed, so a test never hangs on it.
class Driver : public QObject {
public:
    using TAction = std::function<void(QWidget&)>;

    Driver() {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Look(); });
        FTimer.start();
    }
    ~Driver() override {
        for (const Step& Left : FSteps)
            ADD_FAILURE() << "never opened: " << Left.Name;
    }

    /// The next modal window is Name (objectName, or the start of a message box's text).
    void Expect(const std::string& Name, TAction Action) {
        FSteps.push_back({Name, std::move(Action)});
    }
    bool Done() const { return FSteps.empty(); }
    /// Every modal window seen, in order: its objectName or message text.
    const std::vector<std::string>& Seen() const { return FSeen; }
    /// Called for each window opened, before its step acts (checks of size and texts).
    std::function<void(QWidget&, const std::string&)> OnOpened;

private:
    struct Step {
        std::string Name;
        TAction Action;
    };

    /// What the window says: its labels and text boxes.
    static std::string TextsOf(QWidget& Window) {
        std::string Out;
        for (QLabel* Label : Window.findChildren<QLabel*>())
            if (!Label->text().isEmpty())
                Out += "  " + Label->text().toStdString() + "\n";
        for (QPlainTextEdit* Text : Window.findChildren<QPlainTextEdit*>())
            Out += "  " + Text->toPlainText().toStdString() + "\n";
        return Out;
    }

    static std::string NameOf(QWidget& Window) {
        if (auto* Box = qobject_cast<QMessageBox*>(&Window))
            return Box->text().toStdString();
        return Window.objectName().toStdString();
    }

    void Look() {
        // A window closed since it was seen (a dialog that is kept and shown again) is new when it
        // comes back.
        std::erase_if(FHandled,
                      [](const QPointer<QWidget>& Seen) { return !Seen || !Seen->isVisible(); });
        if (FSteps.empty() && FHandled.empty())
            return;
        QWidget* Modal = QApplication::activeModalWidget();
        if (Modal && !Handled(Modal)) {
            if (!Modal->isVisible() || !Modal->windowHandle() ||
                !Modal->windowHandle()->isExposed())
                return;
            FHandled.emplace_back(Modal);
            const std::string Name = NameOf(*Modal);
            FSeen.push_back(Name);
            if (getenv("KESTROVA_DRIVER_LOG"))
                fprintf(stderr, "window: %s\n", Name.c_str());
            if (FSteps.empty() || Name.rfind(FSteps.front().Name, 0) != 0) {
                ADD_FAILURE() << "unexpected window: " << Name
                              << (FSteps.empty() ? "" : " (expected " + FSteps.front().Name + ")")
                              << "\n"
                              << TextsOf(*Modal);
                QPointer<QWidget> Window(Modal);
                QMetaObject::invokeMethod(
                    qApp,
                    [Window] {
                        if (auto* Dialog = qobject_cast<QDialog*>(Window.data()))
                            Dialog->reject();
                        else if (Window)
                            Window->close();
                    },
                    Qt::QueuedConnection);
                return;
            }
            Act(*Modal, Name, true);
            FLast = Modal;
            return;
        }
        if (Modal || FSteps.empty())
            return;
        // A window without a modal one over it: only when the next step names it, once each time
        // it comes back to the front.
        for (QWidget* Window : QApplication::topLevelWidgets()) {
            if (!Window->isVisible() || Window->objectName().toStdString() != FSteps.front().Name)
                continue;
            if (Window == FLast)
                return;
            FSeen.push_back(FSteps.front().Name);
            Act(*Window, FSteps.front().Name, false);
            FLast = Window;
            return;
        }
        // Another window in front: the named one may come back later.
        if (QWidget* Active = QApplication::activeWindow(); Active && Active != FLast.data())
            FLast = nullptr;
    }

    bool Handled(QWidget* Window) const {
        for (const QPointer<QWidget>& Seen : FHandled)
            if (Seen.data() == Window)
                return true;
        return false;
    }

    /// Acts on the window from the event loop, not inside this timer, so a window the action opens
    /// is seen. A window without a modal one over it is acted on from the program's own loop only:
    /// a modal loop that is ending may still run events, and the code after it (a tree refreshed
    /// after a wizard) has not run yet.
    void Act(QWidget& Window, const std::string& Name, bool IsModal) {
        TAction Action = std::move(FSteps.front().Action);
        FSteps.pop_front();
        if (OnOpened)
            OnOpened(Window, Name);
        Post(QPointer<QWidget>(&Window), std::move(Action), IsModal);
    }

    static void Post(QPointer<QWidget> Target, TAction Action, bool IsModal) {
        QMetaObject::invokeMethod(
            qApp,
            [Target, Action, IsModal] {
                if (!Target)
                    return;
                if (!IsModal && QThread::currentThread()->loopLevel() > 1)
                    return Post(Target, Action, IsModal);
                Target->activateWindow();
                (void)QTest::qWaitForWindowActive(Target, 2000);
                try {
                    Action(*Target);
                } catch (const std::exception& Error) {
                    ADD_FAILURE() << Error.what();
                }
            },
            Qt::QueuedConnection);
    }

    QTimer FTimer;
    QPointer<QWidget> FLast;
    /// The modal windows already seen and still open (a window freed or closed since drops out,
    /// so it can come back as a new window).
    std::vector<QPointer<QWidget>> FHandled;
    std::deque<Step> FSteps;
    std::vector<std::string> FSeen;
};

// ---- A person's hands
// ----------------------------------------------------------------------------

/// The window in front: the modal one, else the active one.
/// A real-window test against the stand-in: skipped without an X server or the stand-in (failed
/// in CI), each test in a home of its own with the update notice off. A SetUp of its own calls
/// this one first and returns when it skipped or failed.
class StandinWindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (!XServer::Problem().empty())
            KESTROVA_SKIP_OR_FAIL_IN_CI(XServer::Problem());
        const std::optional<testsupport::StandinDb> Found = testsupport::FindStandinDb();
        if (!Found)
            KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database (" + testsupport::StandinDbEnvFile() +
                                        " is missing)");
        Db = *Found;
        Application();
        Home = std::make_unique<testsupport::ScopedUserHome>();
        WriteConf("NotNotifyUpdate", "-1");
    }
    /// Whether SetUp skipped the test or failed it.
    bool NotStarted() const { return IsSkipped() || HasFatalFailure(); }

    testsupport::StandinDb Db;
    std::unique_ptr<testsupport::ScopedUserHome> Home;
};

inline QWidget* FrontWindow() {
    if (QWidget* Modal = QApplication::activeModalWidget())
        return Modal;
    return QApplication::activeWindow();
}

/// The control of the front window that has the keyboard.
inline QWidget* KeyboardControl() {
    QWidget* Front = FrontWindow();
    if (!Front)
        return nullptr;
    return Front->focusWidget() ? Front->focusWidget() : Front;
}

/// Presses a key in the front window, as the X server delivers it to the window.
inline void Key(Qt::Key Pressed, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QWidget* Front = FrontWindow();
    ASSERT_NE(Front, nullptr) << "no window in front for the key";
    QTest::keyClick(Front->windowHandle(), Pressed, Modifiers);
    QApplication::processEvents();
}

/// Types the text into the control that has the keyboard.
inline void Type(const std::string& Text) {
    QWidget* Control = KeyboardControl();
    ASSERT_NE(Control, nullptr) << "nothing has the keyboard to type " << Text;
    QTest::keyClicks(Control, QString::fromStdString(Text));
    QApplication::processEvents();
}

/// Clicks the middle of the widget with the left button.
inline void Click(QWidget& Widget) {
    QTest::mouseClick(&Widget, Qt::LeftButton, Qt::NoModifier, Widget.rect().center());
    QApplication::processEvents();
}

/// The named child of the window, or a failure.
template <class T = QWidget> T& Find(QWidget& Window, const char* Name) {
    T* Found = Window.findChild<T*>(Name);
    if (!Found)
        throw std::runtime_error(Window.objectName().toStdString() + " has no " + Name);
    return *Found;
}

/// The bytes as lower-case hexadecimal, two digits a byte.
inline std::string Hex(const std::string& Bytes) {
    static const char Digits[] = "0123456789abcdef";
    std::string Out;
    for (const unsigned char Byte : Bytes) {
        Out += Digits[Byte >> 4];
        Out += Digits[Byte & 15];
    }
    return Out;
}

/// Moves the wizard window on a page at a time, at most Steps times, until a page of kind T shows:
/// MoveOn does it on the page shown (a click on its Next by default). That page, or null.
template <class T>
T* MoveOnToPage(QWidget& Wizard, int Steps, const std::function<void(QWidget&)>& MoveOn = {}) {
    auto& Stack = *Wizard.findChild<QStackedWidget*>();
    for (int Step = 0; Step < Steps; ++Step) {
        if (auto* Reached = dynamic_cast<T*>(Stack.currentWidget()))
            return Reached;
        QWidget* Page = Stack.currentWidget();
        if (MoveOn)
            MoveOn(*Page);
        else
            Click(Find<QPushButton>(*Page, "btnNext"));
        (void)QTest::qWaitFor([&] { return Stack.currentWidget() != Page; }, 10000);
    }
    return dynamic_cast<T*>(Stack.currentWidget());
}

/// Clicks into the year, the first part of the date picker's text, through the window as the X
/// server delivers it to whatever lies under the mouse.
inline void ClickTheYear(QDateTimeEdit& Picker) {
    QWidget& Window = *Picker.window();
    QTest::mouseClick(Window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      Picker.mapTo(&Window, QPoint(10, Picker.height() / 2)));
    QApplication::processEvents();
}

/// Clicks into the line edit, selects what it holds and types the text over it.
inline void TypeInto(QLineEdit& Edit, const std::string& Text) {
    Click(Edit);
    QTest::keyClick(&Edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&Edit, QString::fromStdString(Text));
    QApplication::processEvents();
}

/// Types a direct logon to the stand-in into the logon window: the protocol, the address, the
/// database and the user; the password is the caller's.
inline void TypeDirectLogon(QWidget& Logon, const testsupport::StandinDb& Db) {
    Click(Find<QRadioButton>(Logon, "rgProtocol_1"));
    TypeInto(Find<QLineEdit>(Logon, "edtServer"), Db.Host);
    TypeInto(Find<QLineEdit>(Logon, "edtPort"), std::to_string(Db.Port));
    TypeInto(Find<QLineEdit>(Logon, "edtDatabase"), Db.Sid);
    TypeInto(Find<QLineEdit>(Logon, "edtUsername"), Db.User);
}

} // namespace realwindow
