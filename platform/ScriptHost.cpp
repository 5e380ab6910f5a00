// The script host over the VBScript engine, and the QObject binding.

#include "platform/ScriptHost.h"

#include "vbscript/Convert.h"
#include "vbscript/Engine.h"
#include "vbscript/Errors.h"
#include "vbscript/Interpreter.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QTimeZone>

#include <unordered_map>

namespace platform {

namespace {

// The length is passed along, so a zero character inside the text does not cut it short; toU16
// does the same the other way.
QString fromU16(const std::u16string& s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }
std::u16string toU16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())); }

// OLE dates count days from 30 December 1899, local time.
const QDateTime& oleEpoch()
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    return epoch;
}

} // namespace

// A published QObject as a script object. Members are looked up by name in
// the meta-object at each use; the QObject may die first, after which every
// member fails with "Object required".
class QObjectBinding : public vbs::Object {
public:
    QObjectBinding(ScriptHost& host, QObject* o) : m_host(host), m_object(o), m_key(o) {}
    ~QObjectBinding() override
    {
        // The entry is removed only if it still points to this binding. When a new QObject has
        // taken a dead one's address, wrap() has listed another binding under the same key, and
        // that one must stay.
        auto it = m_host.m_wrappers.find(m_key);
        if (it != m_host.m_wrappers.end() && it.value() == this)
            m_host.m_wrappers.erase(it);
    }
    QObject* object() const { return m_object.data(); }

    std::string typeName() const override
    {
        return m_object ? std::string(m_object->metaObject()->className()) : std::string("Nothing");
    }

    bool hasMember(std::string_view key) const override
    {
        if (!m_object)
            return false;
        // The name must arrive in lower case, because member() compares it with lower-cased names.
        return propertyIndex(key) >= 0 || !methodsNamed(key).isEmpty();
    }

    vbs::CallStatus invoke(std::string_view keyIn, std::vector<vbs::Variant>& args, vbs::Variant& result) override
    {
        if (!m_object)
            return vbs::CallStatus::fail(424);
        // An empty name means the object itself was used as a value or called, so the class's
        // default member stands in for it.
        std::string key = keyIn.empty() ? defaultMember() : std::string(keyIn);
        if (key.empty())
            return vbs::CallStatus::fail(438);
        int pi = propertyIndex(key);
        // A property is read only when there are no arguments. With arguments the search goes on
        // to methods of the same name.
        if (pi >= 0 && args.empty()) {
            QVariant v = m_object->metaObject()->property(pi).read(m_object);
            result = m_host.fromQVariant(v);
            return vbs::CallStatus::ok();
        }
        const QList<QMetaMethod> methods = methodsNamed(key);
        if (methods.isEmpty())
            return vbs::CallStatus::fail(pi >= 0 ? 450 : 438);
        // Overloads are told apart by argument count alone: the first method with the right count
        // is called, and a type that does not fit fails in call() without trying the next. A C++
        // default argument counts as a further, shorter overload in the meta-object, so it can be
        // left out.
        for (const QMetaMethod& m : methods) {
            if (m.parameterCount() != int(args.size()))
                continue;
            return call(m, args, result);
        }
        return vbs::CallStatus::fail(450);
    }

    vbs::CallStatus assign(std::string_view keyIn, std::vector<vbs::Variant>& args, const vbs::Variant& value, bool) override
    {
        if (!m_object)
            return vbs::CallStatus::fail(424);
        std::string key = keyIn.empty() ? defaultMember() : std::string(keyIn);
        // A class without a default member leaves key empty, which matches no property and so ends
        // in 438.
        int pi = propertyIndex(key);
        if (pi < 0)
            return vbs::CallStatus::fail(438);
        if (!args.empty())
            return vbs::CallStatus::fail(450);
        QMetaProperty p = m_object->metaObject()->property(pi);
        QVariant v = ScriptHost::toQVariant(value);
        // The value is converted to the property's own type first, so an unsuitable one gives 13
        // (type mismatch) rather than the read-only error of a failed write.
        if (!v.convert(p.metaType()))
            return vbs::CallStatus::fail(13);
        if (!p.write(m_object, v))
            return vbs::CallStatus::fail(383, "Property is read-only"); // the language's text for a read-only property
        return vbs::CallStatus::ok();
    }

private:
    std::string defaultMember() const
    {
        const QMetaObject* mo = m_object->metaObject();
        // The lookup includes base classes, so a derived class inherits the default member. The
        // name is lower-cased to suit member().
        int ci = mo->indexOfClassInfo("DefaultMember");
        return ci >= 0 ? QString::fromLatin1(mo->classInfo(ci).value()).toLower().toStdString() : std::string();
    }

    // What a name means on this object's class, found once per name.
    struct Member {
        int property = -1;
        QList<QMetaMethod> methods;
    };
    // Looks a name up in the meta-object once and keeps the answer, including "not found", for the
    // binding's lifetime. Callers must have checked m_object, which is used here without a test.
    // The returned reference stays valid as the map grows, since unordered_map does not move its
    // elements.
    const Member& member(std::string_view key) const
    {
        auto it = m_members.find(std::string(key));
        if (it != m_members.end())
            return it->second;
        Member m;
        const QMetaObject* mo = m_object->metaObject();
        for (int i = 0; i < mo->propertyCount(); ++i)
            if (QString::fromLatin1(mo->property(i).name()).toLower().toStdString() == key) {
                m.property = i;
                break;
            }
        // QObject's own methods (deleteLater and the like) are not the program's members.
        for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
            QMetaMethod mm = mo->method(i);
            // Leaves public slots and invokable methods; signals cannot be raised from a script.
            if (mm.access() != QMetaMethod::Public || mm.methodType() == QMetaMethod::Signal)
                continue;
            if (mm.name().toLower().toStdString() == key)
                m.methods.push_back(mm);
        }
        return m_members.emplace(std::string(key), std::move(m)).first->second;
    }
    int propertyIndex(std::string_view key) const { return member(key).property; }
    QList<QMetaMethod> methodsNamed(std::string_view key) const { return member(key).methods; }

    vbs::CallStatus call(const QMetaMethod& m, std::vector<vbs::Variant>& args, vbs::Variant& result)
    {
        // QMetaMethod::invoke takes at most ten arguments. Unused entries of gargs stay empty,
        // which Qt takes as the end of the list.
        constexpr int kMaxArgs = 10;
        if (args.size() > size_t(kMaxArgs))
            return vbs::CallStatus::fail(450);
        // Owns the converted arguments. gargs only points into these values, so they must live
        // until invoke has returned.
        QVariant values[kMaxArgs];
        QGenericArgument gargs[kMaxArgs];
        for (size_t i = 0; i < args.size(); ++i) {
            QMetaType t = m.parameterMetaType(int(i));
            QVariant v = ScriptHost::toQVariant(args[i].deref());
            // A parameter declared as QVariant takes the variant itself, without conversion. For
            // other types the method expects the address of the value inside the variant, hence
            // constData() below.
            if (t.id() != QMetaType::QVariant) {
                if (!v.convert(t))
                    return vbs::CallStatus::fail(13);
                values[i] = v;
                // The pointer is taken from values[i], not from v, which is gone at the end of
                // this pass.
                gargs[i] = QGenericArgument(t.name(), values[i].constData());
            } else {
                values[i] = v;
                gargs[i] = QGenericArgument("QVariant", &values[i]);
            }
        }
        QMetaType rt = m.returnMetaType();
        QVariant ret;
        bool ok;
        QPointer<QObject> target = m_object;
        // Without a return value ret stays invalid, and fromQVariant turns that into Empty.
        if (rt.id() == QMetaType::Void || !rt.isValid()) {
            ok = m.invoke(target, Qt::DirectConnection, gargs[0], gargs[1], gargs[2], gargs[3], gargs[4], gargs[5], gargs[6], gargs[7], gargs[8], gargs[9]);
        } else {
            // A default-constructed value of the return type gives invoke the memory to write the
            // result to.
            ret = QVariant(rt);
            ok = m.invoke(target, Qt::DirectConnection, QGenericReturnArgument(rt.name(), ret.data()), gargs[0], gargs[1], gargs[2],
                          gargs[3], gargs[4], gargs[5], gargs[6], gargs[7], gargs[8], gargs[9]);
        }
        if (!ok)
            return vbs::CallStatus::fail(438);
        result = m_host.fromQVariant(ret);
        return vbs::CallStatus::ok();
    }

    ScriptHost& m_host;
    // Becomes null by itself when the QObject is destroyed; the tests for 424 rest on this.
    QPointer<QObject> m_object;
    QObject* m_key; // the address it is listed under, even after the QObject is gone
    // Filled by const lookups, hence mutable.
    mutable std::unordered_map<std::string, Member> m_members;
};

ScriptHost::ScriptHost() : m_engine(std::make_unique<vbs::Engine>()) {}

ScriptHost::~ScriptHost()
{
    m_engine.reset(); // releases the wrappers while m_wrappers still exists
}

bool ScriptHost::setLanguage(const QString& language)
{
    // Any letter case is accepted and stored as "VBScript". A refused language leaves the previous
    // m_language in place and sets the error.
    if (language.compare(QLatin1String("vbscript"), Qt::CaseInsensitive) != 0) {
        failWith(5, QStringLiteral("The script language \"%1\" is not supported").arg(language));
        return false;
    }
    m_language = QStringLiteral("VBScript");
    return true;
}

void ScriptHost::setSafeSubset(bool on) { m_engine->setSafeSubset(on); }
bool ScriptHost::safeSubset() const { return m_engine->safeSubset(); }
void ScriptHost::setTimeLimitMs(int ms) { m_engine->setTimeLimitMs(ms); }
void ScriptHost::reset() { m_engine->reset(); }

void ScriptHost::failWith(int number, const QString& description)
{
    // Errors raised by the host itself belong to no place in a script, so line and column are 0.
    m_error = Error{number, description, QString::fromLatin1(vbs::kRuntimeSource), 0, 0};
}

bool ScriptHost::fail()
{
    // Copies the engine's last error into m_error and returns false, so that callers can end with
    // "return fail()". It must run before another engine call can replace that error.
    const vbs::ScriptError& e = m_engine->lastError();
    m_error.number = e.number;
    m_error.description = QString::fromStdString(e.description);
    m_error.source = QString::fromStdString(e.source);
    m_error.line = e.line;
    m_error.column = e.column;
    return false;
}

bool ScriptHost::addObject(const QString& name, vbs::Object* object, bool membersGlobal)
{
    // Holds the object during the call: a wrapper fresh from wrap() has no other holder yet, as
    // m_wrappers does not own its entries.
    vbs::Ref<vbs::Object> keep(object);
    if (!m_engine->addObject(name.toStdString(), object, membersGlobal)) {
        // Every refusal by the engine is reported as 457, with the language's own text for that
        // number.
        failWith(457, QString::fromLatin1(vbs::runtimeErrorText(457)));
        return false;
    }
    return true;
}

bool ScriptHost::addObject(const QString& name, QObject* object, bool membersGlobal)
{
    return addObject(name, wrap(object), membersGlobal);
}

bool ScriptHost::addCode(const QString& code)
{
    return m_engine->addCode(code.toStdString()) ? true : fail();
}

bool ScriptHost::executeStatement(const QString& statement)
{
    return m_engine->executeStatement(statement.toStdString()) ? true : fail();
}

bool ScriptHost::evaluate(const QString& expression, QVariant& result)
{
    auto v = m_engine->evaluate(expression.toStdString());
    if (!v) {
        // Cleared on failure, so a caller cannot mistake an earlier value for this result.
        result = QVariant();
        return fail();
    }
    result = toQVariant(*v);
    return true;
}

vbs::Object* ScriptHost::wrap(QObject* object)
{
    // No wrapper is made for a null pointer, so callers must expect null back.
    if (!object)
        return nullptr;
    auto it = m_wrappers.find(object);
    if (it != m_wrappers.end()) {
        auto* b = static_cast<QObjectBinding*>(it.value());
        // The address alone proves nothing. If the earlier QObject died, its binding's object() is
        // null, so the comparison fails and the entry is dropped; a live match returns the same
        // binding, which gives each QObject one script object.
        if (b->object() == object)
            return b;
        m_wrappers.erase(it); // a new QObject at a dead one's address
    }
    auto* b = new QObjectBinding(*this, object);
    // The map only lists the binding and does not keep it alive; the destructor takes the entry
    // out again.
    m_wrappers.insert(object, b);
    return b;
}

QVariant ScriptHost::toQVariant(const vbs::Variant& in)
{
    // A by-reference argument is followed to the variable's value first, so the switch sees the
    // real type.
    const vbs::Variant& v = in.deref();
    switch (v.type()) {
    case vbs::VT::Empty: return QVariant();
    // Null becomes a valid variant holding a null pointer, while Empty becomes an invalid one.
    // fromQVariant can thus tell the two apart on the way back.
    case vbs::VT::Null: return QVariant::fromValue(nullptr);
    case vbs::VT::Boolean: return QVariant(v.boolValue());
    case vbs::VT::Byte: case vbs::VT::Integer: case vbs::VT::Long: return QVariant(int(v.intValue()));
    case vbs::VT::Single: case vbs::VT::Double: return QVariant(v.realValue());
    // Currency is held as a whole number of ten-thousandths: 125000 gives 12.5.
    case vbs::VT::Currency: return QVariant(double(v.intValue()) / 10000.0);
    // Whole days before the point, time of day after it: 1.5 becomes 129600000 ms after the epoch,
    // which is noon on 31 December 1899.
    case vbs::VT::Date: return QVariant(oleEpoch().addMSecs(qint64(v.realValue() * 86400000.0)));
    case vbs::VT::String: return QVariant(fromU16(v.str()));
    case vbs::VT::Object: {
        // Only wrapped QObjects can leave the script. Other script objects, and an object variable
        // holding nothing, become an invalid variant.
        auto* b = dynamic_cast<QObjectBinding*>(v.obj());
        return b ? QVariant::fromValue(b->object()) : QVariant();
    }
    case vbs::VT::Array: {
        QVariantList list;
        for (const auto& item : v.arr().items)
            list.push_back(toQVariant(item));
        return list;
    }
    default: return QVariant();
    }
}

vbs::Variant ScriptHost::fromQVariant(const QVariant& v)
{
    if (!v.isValid())
        return vbs::Variant();
    switch (v.typeId()) {
    case QMetaType::Nullptr: return vbs::Variant::null();
    case QMetaType::Bool: return vbs::Variant::boolean(v.toBool());
    case QMetaType::Int: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::UChar: {
        int i = v.toInt();
        // The script's Integer has 16 bits, so 100 becomes an Integer and 40000 a Long.
        return i >= -32768 && i <= 32767 ? vbs::Variant::integer(int16_t(i)) : vbs::Variant::lng(i);
    }
    case QMetaType::UInt: case QMetaType::Long: case QMetaType::LongLong: case QMetaType::ULong: case QMetaType::ULongLong: {
        qlonglong l = v.toLongLong();
        // Small values in this group become Long, not Integer. Beyond 32 bits signed the value
        // turns into a Double, as 3000000000 does.
        return l >= INT32_MIN && l <= INT32_MAX ? vbs::Variant::lng(int32_t(l)) : vbs::Variant::dbl(double(l));
    }
    case QMetaType::Float: return vbs::Variant::single(v.toFloat());
    case QMetaType::Double: return vbs::Variant::dbl(v.toDouble());
    case QMetaType::QString: return vbs::Variant::string(toU16(v.toString()));
    // The reverse of the Date case in toQVariant: 36 hours after the epoch are 129600000 ms, which
    // gives 1.5.
    case QMetaType::QDateTime: return vbs::Variant::date(double(oleEpoch().msecsTo(v.toDateTime())) / 86400000.0);
    case QMetaType::QStringList: case QMetaType::QVariantList: {
        std::vector<vbs::Variant> items;
        // toList() also turns a QStringList into variants, so both list types share this loop.
        for (const QVariant& e : v.toList())
            items.push_back(fromQVariant(e));
        return vbs::Variant::array(std::move(items));
    }
    case QMetaType::QObjectStar: return vbs::Variant::object(wrap(v.value<QObject*>()));
    default:
        // Pointers to QObject subclasses have type ids of their own and arrive here. They are
        // tried before text, so that they reach the script as objects.
        if (v.canConvert<QObject*>())
            return vbs::Variant::object(wrap(v.value<QObject*>()));
        // Other types with a text form, such as QUrl, are passed as strings; what has none becomes
        // Empty.
        if (v.canConvert<QString>())
            return vbs::Variant::string(toU16(v.toString()));
        return vbs::Variant();
    }
}

} // namespace platform
