#pragma once

// The error trap that the commands and start-up run under.
//
// A trapped routine runs its statements as numbered steps. When a step fails,
// the trap shows one report naming the failure, the routine's location text
// and the step number, and the routine carries on with its next statement:
// a failed step is not retried and nothing it would have assigned changes.
// A failed test counts as passed, so the statements of its branch run next.
//
// Leaf operations (load a picture, save a tile, write a page, ...) throw
// Failure; anything else thrown (std::bad_alloc, ...) is reported too. Who
// shows the report is up to the ErrorReporter: a message box in the window,
// standard error in the command-line program, a recorder in the tests.

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace tessarine {

// Error numbers a Failure may carry. The numbers follow the classic runtime
// error table, so a report reads the same whatever raised it.
namespace ErrorNumber {
inline constexpr int InvalidProcedureCall = 5; // also the JPEG writer's own failure
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int TypeMismatch = 13;
inline constexpr int BadFileName = 52;
inline constexpr int FileNotFound = 53;
inline constexpr int FileAlreadyExists = 58;
inline constexpr int DiskFull = 61;
inline constexpr int PermissionDenied = 70;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
inline constexpr int InvalidPicture = 481;
inline constexpr int BufferTooSmall = 20476; // the add-files dialog's result does not fit
} // namespace ErrorNumber

// The location texts that the reports name, one per trapped routine.
namespace Location {
inline constexpr char FormLoad[] = "in Quorvane2021/08/31.Form1.Form_Load ";
inline constexpr char AddFiles[] = "in Quorvane2021/08/31.Form1.PushButton1_Click ";
inline constexpr char StartSplitting[] = "in Quorvane2021/08/31.Form1.PushButton2_Click ";
inline constexpr char OutputFolder[] = "in Quorvane2021/08/31.Form1.PushButton3_Click ";
inline constexpr char AddFolder[] = "in Quorvane2021/08/31.Form1.PushButton4_Click ";
inline constexpr char ClearList[] = "in Quorvane2021/08/31.Form1.PushButton5_Click ";
inline constexpr char LoadSamples[] = "in Quorvane2021/08/31.Form1.PushButton6_Click ";
inline constexpr char SubDirectories[] = "in Dunmarrow2021/08/31.AddFolder.GetSubDirectories2016 ";
} // namespace Location

// A failed operation: an error number and the description the report shows.
class Failure : public std::exception
{
public:
    Failure(int number, QString description);

    int number() const noexcept { return m_number; }
    const QString &description() const noexcept { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_description;
    QByteArray m_what;
};

// The support address configured at build time.
QString supportAddress();

// The report text: description, CR LF, location, "at line ", step, CR CR,
// and the request to mail a screenshot to the support address.
QString errorReportText(const QString &description, const QString &location, int step,
                        const QString &support = supportAddress());

// Shows error reports; the window, the command-line program and the tests
// each have their own.
class ErrorReporter
{
public:
    virtual ~ErrorReporter() = default;
    // Shows the finished report text and returns when the user has seen it.
    virtual void showErrorReport(const QString &text) = 0;
};

// The trap of one routine run.
class ErrorTrap
{
public:
    ErrorTrap(QString location, ErrorReporter &reporter);

    // Runs action as step `number`. True when it ran to its end; on a failure
    // the report is shown and the result is false.
    template<typename Action>
    bool step(int number, Action &&action)
    {
        m_step = number;
        try {
            std::forward<Action>(action)();
            return true;
        } catch (const Failure &failure) {
            report(failure);
        } catch (const std::exception &other) {
            report(fromStd(other));
        }
        return false;
    }

    // Runs a test as step `number` and returns its result. A test that fails
    // is reported and counts as true: its branch runs next.
    template<typename Test>
    bool test(int number, Test &&predicate)
    {
        bool result = true;
        step(number, [&] { result = std::forward<Test>(predicate)(); });
        return result;
    }

    // Reports a failure at the current step.
    void report(const Failure &failure);
    // Reports a failure met elsewhere (on a worker thread) as the failure
    // of step `number`.
    void report(int number, const Failure &failure)
    {
        m_step = number;
        report(failure);
    }

    // The failure a report shows for anything else thrown (std::bad_alloc
    // is out of memory, 7).
    static Failure fromStd(const std::exception &other);

    int currentStep() const noexcept { return m_step; }
    const QString &location() const noexcept { return m_location; }
    // How many failures this run of the routine has reported.
    int failureCount() const noexcept { return m_failures; }

private:
    QString m_location;
    ErrorReporter &m_reporter;
    int m_step = 0;
    int m_failures = 0;
};

} // namespace tessarine
