#pragma once
// The skin script host: the program's one script control, over the engine's
// VBScript interpreter. It offers the control's operations (language, safe
// subset, reset, add object, add code, execute statement, evaluate, the
// error with its line) in Qt types, and binds QObjects to scripts: a published
// QObject's properties (Q_PROPERTY) and invokable methods (Q_INVOKABLE or
// slots) are its members, matched without regard to case; a class info
// "DefaultMember" names its default member. The skin engine and the console
// share one host; it lives on the user-interface thread.

#include "vbscript/Variant.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

namespace vbs {
class Engine;
}

namespace platform {

class ScriptHost {
public:
    // What the control reports about the last failure.
    struct Error {
        int number = 0;           // signed 32-bit, as Err.Number
        QString description;
        QString source;           // "Microsoft VBScript runtime error" and the like
        int line = 0;             // 1-based, 0 when unknown
        int column = 0;
    };

    ScriptHost();
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // The language: "vbscript" (in any letter case) is the one there is; any
    // other name fails and leaves the language as it was.
    bool setLanguage(const QString& language);
    QString language() const { return m_language; }

    void setSafeSubset(bool on);
    bool safeSubset() const;

    // Running time of one statement, expression or code text before it is
    // stopped with an error (milliseconds; 0 for none).
    void setTimeLimitMs(int ms);

    // Forgets all code, variables and published objects.
    void reset();

    // Publishes `object` under `name`; fails when the name is taken.
    bool addObject(const QString& name, QObject* object, bool membersGlobal);
    bool addObject(const QString& name, vbs::Object* object, bool membersGlobal);

    bool addCode(const QString& code);
    bool executeStatement(const QString& statement);
    // The value of `expression`; false (and `result` invalid) on failure.
    bool evaluate(const QString& expression, QVariant& result);

    const Error& error() const { return m_error; }
    int errorLine() const { return m_error.line; }

    vbs::Engine& engine() { return *m_engine; }

    // Conversions at the boundary, also used by the QObject binding.
    static QVariant toQVariant(const vbs::Variant& v);
    vbs::Variant fromQVariant(const QVariant& v);
    // The one script object that stands for `object` (so Is compares QObjects).
    vbs::Object* wrap(QObject* object);

private:
    bool fail();
    void failWith(int number, const QString& description);

    std::unique_ptr<vbs::Engine> m_engine;
    QString m_language = QStringLiteral("VBScript");
    Error m_error;
    QHash<QObject*, vbs::Object*> m_wrappers; // weak: a wrapper removes itself when released
    friend class QObjectBinding;
};

} // namespace platform
