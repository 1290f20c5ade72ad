#include "platform/DBusScreenReaderProbe.h"

#include "platform/PlatformLog.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mogura {

namespace {

using Clock = std::chrono::steady_clock;

const QString kBusService = QStringLiteral("org.a11y.Bus");
const QString kBusPath = QStringLiteral("/org/a11y/bus");
const QString kRegistryService = QStringLiteral("org.a11y.atspi.Registry");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kDBusService = QStringLiteral("org.freedesktop.DBus");
const QString kDBusPath = QStringLiteral("/org/freedesktop/DBus");
// The name the screen reader's process registers with (its program name).
const QString kScreenReaderName = QStringLiteral("orca");

// A private connection of one question, closed when the question ends.
class Connection {
public:
    Connection(const QString& address, const QString& name)
        : m_name(name), m_connection(QDBusConnection::connectToBus(address, name))
    {
    }
    ~Connection() { QDBusConnection::disconnectFromBus(m_name); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isConnected() const { return m_connection.isConnected(); }
    QDBusConnection bus() const { return m_connection; }

    // The reply's arguments, or nullopt on an error or when the deadline has passed. Never starts a
    // service that is not running.
    std::optional<QList<QVariant>> call(QDBusMessage message, Clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        message.setAutoStartService(false);
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, static_cast<int>(left.count()));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        return reply.arguments();
    }

    std::optional<QVariant> property(const QString& service, const QString& path, const QString& interface,
                                     const QString& name, Clock::time_point deadline)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(service, path, kProperties, QStringLiteral("Get"));
        get << interface << name;
        const auto reply = call(get, deadline);
        if (!reply || reply->isEmpty())
            return std::nullopt;
        return reply->first().value<QDBusVariant>().variant();
    }

private:
    QString m_name;
    QDBusConnection m_connection;
};

QString connectionName(const char* what)
{
    static std::atomic<int> serial{0};
    return QStringLiteral("onsei-mogura-screen-reader-%1-%2").arg(QLatin1String(what)).arg(++serial);
}

// The applications registered with the AT-SPI registry: (bus name, object path) of each one's root.
std::vector<std::pair<QString, QString>> registeredApplications(const QList<QVariant>& reply)
{
    std::vector<std::pair<QString, QString>> applications;
    if (reply.isEmpty() || !reply.first().canConvert<QDBusArgument>())
        return applications;
    const QDBusArgument children = reply.first().value<QDBusArgument>();
    children.beginArray();
    while (!children.atEnd()) {
        QString busName;
        QDBusObjectPath path;
        children.beginStructure();
        children >> busName >> path;
        children.endStructure();
        applications.emplace_back(busName, path.path());
    }
    children.endArray();
    return applications;
}

int millisecondsLeft(Clock::time_point deadline)
{
    return static_cast<int>(std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}

// D-Bus connects without a time limit of its own: a bus that takes the connection and never
// answers would hold the game (and its exit) for good. So the bus is greeted here first, as D-Bus
// does it, and only one that answers in time is handed to D-Bus. Addresses other than a Unix
// socket are handed on as they are.
bool answersInTime(const QString& address, Clock::time_point deadline)
{
    const QString first = address.section(u';', 0, 0);
    if (!first.startsWith(QStringLiteral("unix:")))
        return true;
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    socklen_t length = sizeof(where);
    QByteArray name;
    bool abstract = false;
    for (const QString& part : first.mid(5).split(u',')) {
        if (part.startsWith(QStringLiteral("path="))) {
            name = QByteArray::fromPercentEncoding(part.mid(5).toUtf8());
        } else if (part.startsWith(QStringLiteral("abstract="))) {
            name = QByteArray::fromPercentEncoding(part.mid(9).toUtf8());
            abstract = true;
        }
    }
    if (name.isEmpty())
        return true;
    if (static_cast<std::size_t>(name.size()) + 1 >= sizeof(where.sun_path))
        return false;
    std::memcpy(where.sun_path + (abstract ? 1 : 0), name.constData(), static_cast<std::size_t>(name.size()));
    if (abstract)
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const auto wait = [&](short event) {
        pollfd entry{fd, event, 0};
        return ::poll(&entry, 1, millisecondsLeft(deadline)) == 1 && (entry.revents & event);
    };
    bool answered = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), length) == 0
        || (errno == EINPROGRESS && wait(POLLOUT))) {
        // A NUL byte, then the authentication by the process's own credentials.
        const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL "
                                 + QByteArray::number(static_cast<qulonglong>(::getuid())).toHex() + "\r\n";
        char reply[64] = {};
        answered = ::send(fd, hello.constData(), static_cast<std::size_t>(hello.size()), MSG_NOSIGNAL) == hello.size()
                   && wait(POLLIN) && ::recv(fd, reply, sizeof(reply) - 1, 0) > 0;
    }
    ::close(fd);
    return answered;
}

// The process behind a bus name, asked of the bus itself (never of the application, which may be
// busy asking the game about its new window).
std::optional<uint> processOf(Connection& bus, const QString& busName, Clock::time_point deadline)
{
    QDBusMessage question =
        QDBusMessage::createMethodCall(kDBusService, kDBusPath, kDBusService, QStringLiteral("GetConnectionUnixProcessID"));
    question << busName;
    const auto pid = bus.call(question, deadline);
    if (!pid || pid->isEmpty())
        return std::nullopt;
    return pid->first().toUInt();
}

QString programNameOf(uint pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

// The two buses a question goes to. A question of its own opens them and closes them at its end;
// the watch keeps them open, so that its questions make no stir on the buses that it listens to.
struct Buses {
    std::unique_ptr<Connection> session;
    std::unique_ptr<Connection> accessibility;
};

std::unique_ptr<Connection> connectInTime(const QString& address, const char* what, Clock::time_point deadline)
{
    if (address.isEmpty() || !answersInTime(address, deadline))
        return nullptr;
    auto connection = std::make_unique<Connection>(address, connectionName(what));
    return connection->isConnected() ? std::move(connection) : nullptr;
}

QString accessibilityBusAddress(Connection& session, Clock::time_point deadline)
{
    const auto address = session.call(
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("GetAddress")), deadline);
    return address && !address->isEmpty() ? address->first().toString() : QString();
}

// Whether a screen reader runs; nullopt when the desktop left a question unanswered within the
// deadline (a busy registry, a bus that went away), which says nothing either way.
std::optional<bool> askDesktop(Buses& buses, const QString& sessionBusAddress, Clock::time_point deadline)
{
    // A bus that went away (the desktop restarted its accessibility services) is connected afresh.
    if (buses.accessibility && !buses.accessibility->isConnected())
        buses.accessibility.reset();
    if (buses.session && !buses.session->isConnected())
        buses = {};
    if (sessionBusAddress.isEmpty())
        return false;
    if (!buses.session)
        buses.session = connectInTime(sessionBusAddress, "session", deadline);
    if (!buses.session)
        return std::nullopt;
    if (const auto enabled = buses.session->property(kBusService, kBusPath, QStringLiteral("org.a11y.Status"),
                                                     QStringLiteral("ScreenReaderEnabled"), deadline);
        enabled && enabled->toBool())
        return true;

    if (!buses.accessibility) {
        const QString address = accessibilityBusAddress(*buses.session, deadline);
        if (address.isEmpty())
            return false; // no accessibility services, hence no screen reader
        buses.accessibility = connectInTime(address, "accessibility", deadline);
    }
    if (!buses.accessibility)
        return std::nullopt;
    Connection& accessibility = *buses.accessibility;
    const auto children = accessibility.call(
        QDBusMessage::createMethodCall(kRegistryService, kRootPath, kAccessible, QStringLiteral("GetChildren")),
        deadline);
    if (!children)
        return std::nullopt;
    bool everyoneKnown = true;
    for (const auto& [busName, path] : registeredApplications(*children)) {
        // Neither the game (which cannot answer while it waits here) nor the screen reader (which
        // asks the game about its new window just then) is asked anything: the bus knows who they are.
        const std::optional<uint> pid = processOf(accessibility, busName, deadline);
        if (pid && *pid == static_cast<uint>(::getpid()))
            continue;
        if (pid && programNameOf(*pid) == kScreenReaderName)
            return true;
        if (!pid) {
            const auto name = accessibility.property(busName, path, kAccessible, QStringLiteral("Name"), deadline);
            if (name && name->toString() == kScreenReaderName)
                return true;
            everyoneKnown = everyoneKnown && name.has_value();
        }
        if (Clock::now() >= deadline)
            return std::nullopt;
    }
    return everyoneKnown ? std::optional<bool>(false) : std::nullopt;
}

} // namespace

// Lives on the watch's thread: asks, listens to the buses, and asks again after a change.
class ScreenReaderWatch : public QObject {
    Q_OBJECT
public:
    ScreenReaderWatch(QString sessionBusAddress, std::shared_ptr<std::atomic<int>> answer,
                      std::function<void()> changed)
        : m_sessionBusAddress(std::move(sessionBusAddress))
        , m_answer(std::move(answer))
        , m_changed(std::move(changed))
        , m_soon(new QTimer(this))
        , m_later(new QTimer(this))
    {
        // Changes come in bursts (a program joins, then registers): one question after each burst,
        // and one more a little later for a program that registers a moment after it joined.
        for (auto [timer, delay] : {std::pair{m_soon, 300}, std::pair{m_later, 2000}}) {
            timer->setSingleShot(true);
            timer->setInterval(delay);
            connect(timer, &QTimer::timeout, this, &ScreenReaderWatch::askAndListen);
        }
    }

public slots:
    void askAndListen()
    {
        const std::optional<bool> answer =
            askDesktop(m_buses, m_sessionBusAddress, Clock::now() + DBusScreenReaderProbe::kWatchBound);
        listen();
        // A question left unanswered keeps the last answer: a desktop busy for a moment must not
        // make the windows opened then skip their wait (nor wait where none runs). It is asked again.
        if (!answer) {
            if (!std::exchange(m_unanswered, true))
                qCInfo(platformLog, "The desktop did not say in time whether a screen reader runs; asking again");
            m_later->start();
            if (m_answer->load() >= 0)
                return;
        }
        if (answer)
            m_unanswered = false;
        const int running = answer.value_or(false) ? 1 : 0;
        const int before = m_answer->exchange(running);
        if (before != running) {
            if (running || before >= 0)
                qCInfo(platformLog, running ? "A screen reader runs" : "The screen reader has ended");
            if (m_changed)
                m_changed();
        }
    }

    void somethingChanged(const QDBusMessage&)
    {
        m_soon->start();
        m_later->start();
    }

private:
    void listen()
    {
        const auto onSignal = [this](QDBusConnection bus, const QString& service, const QString& path,
                                     const QString& interface, const QString& name, const QStringList& arguments) {
            bus.connect(service, path, interface, name, arguments, QString(), this,
                        SLOT(somethingChanged(QDBusMessage)));
        };
        if (m_buses.session && m_listening != m_buses.session.get()) {
            m_listening = m_buses.session.get();
            QDBusConnection bus = m_buses.session->bus();
            onSignal(bus, kBusService, kBusPath, kProperties, QStringLiteral("PropertiesChanged"), {});
            // The accessibility services started or ended after the game.
            onSignal(bus, kDBusService, kDBusPath, kDBusService, QStringLiteral("NameOwnerChanged"), {kBusService});
        }
        if (m_buses.accessibility && m_listeningAccessibility != m_buses.accessibility.get()) {
            m_listeningAccessibility = m_buses.accessibility.get();
            QDBusConnection bus = m_buses.accessibility->bus();
            onSignal(bus, kDBusService, kDBusPath, kDBusService, QStringLiteral("NameOwnerChanged"), {});
            onSignal(bus, kRegistryService, kRootPath, QStringLiteral("org.a11y.atspi.Event.Object"),
                     QStringLiteral("ChildrenChanged"), {});
        }
    }

    const QString m_sessionBusAddress;
    std::shared_ptr<std::atomic<int>> m_answer;
    std::function<void()> m_changed;
    QTimer* m_soon;
    QTimer* m_later;
    Buses m_buses;
    bool m_unanswered = false;
    const Connection* m_listening = nullptr;
    const Connection* m_listeningAccessibility = nullptr;
};

DBusScreenReaderProbe::DBusScreenReaderProbe(std::chrono::milliseconds bound, QString sessionBusAddress)
    : m_bound(bound), m_sessionBusAddress(std::move(sessionBusAddress))
{
}

DBusScreenReaderProbe::~DBusScreenReaderProbe()
{
    if (m_watchThread) {
        m_watchThread->quit();
        m_watchThread->wait();
    }
}

QString DBusScreenReaderProbe::sessionBusFromEnvironment()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    // Where systemd's user session puts it. Anything else (X11 autolaunch) would start a bus.
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtimeDir + QStringLiteral("/bus");
    if (!runtimeDir.isEmpty() && QFileInfo(socket).exists())
        return QStringLiteral("unix:path=") + socket;
    return {};
}

QString DBusScreenReaderProbe::sessionBus() const
{
    return m_sessionBusAddress.isEmpty() ? sessionBusFromEnvironment() : m_sessionBusAddress;
}

bool DBusScreenReaderProbe::ask() const
{
    Buses buses;
    return askDesktop(buses, sessionBus(), Clock::now() + m_bound).value_or(false);
}

void DBusScreenReaderProbe::watch(std::function<void()> changed)
{
    if (m_watchThread)
        return;
    m_watchThread = std::make_unique<QThread>();
    m_watchThread->setObjectName(QStringLiteral("screen reader watch"));
    auto* watch = new ScreenReaderWatch(sessionBus(), m_answer, std::move(changed));
    watch->moveToThread(m_watchThread.get());
    QObject::connect(m_watchThread.get(), &QThread::started, watch, &ScreenReaderWatch::askAndListen);
    QObject::connect(m_watchThread.get(), &QThread::finished, watch, &QObject::deleteLater);
    m_watchThread->start();
}

std::optional<bool> DBusScreenReaderProbe::screenReaderRunning()
{
    const int answer = m_answer->load();
    if (answer < 0)
        return std::nullopt;
    return answer == 1;
}

} // namespace mogura

#include "DBusScreenReaderProbe.moc"
