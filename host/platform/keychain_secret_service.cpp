#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <unordered_map>

#include "platform/keychain_backend.h"
#include "platform/timed_queue.h"

namespace host_platform {
namespace {

KeychainOutcome outcomeOf(QKeychain::Job* job) {
  KeychainOutcome out;
  switch (job->error()) {
    case QKeychain::NoError:
      out.kind = KeychainOutcome::Kind::ok;
      break;
    case QKeychain::EntryNotFound:
      out.kind = KeychainOutcome::Kind::notFound;
      break;
    default:
      out.kind = KeychainOutcome::Kind::failed;
      out.status = int(job->error());
      break;
  }
  return out;
}

void prepare(QKeychain::Job* job, const QString& account) {
  job->setKey(account);
  job->setInsecureFallback(false);
  // The job deletes itself once finished, also after we stopped waiting for it.
  job->setAutoDelete(true);
}

// An account no caller can name (the channel's keys are [A-Za-z0-9._-]): looking it up finds
// nothing, prompts for nothing, and leaves libsecret's connection and encrypted session open.
const QString openingAccount = QStringLiteral("(opening)");

QThread* keychainThread = nullptr;

// The Secret Service is spoken to from a thread of its own: QtKeychain's jobs live there, so
// libsecret is loaded there and its replies, the session's key exchange and the decryption run on
// that thread's GLib context. A read asked for while the window opens neither waits for the GUI
// thread's work nor adds to it. QtKeychain starts every job through one executor of the process,
// which belongs to the thread of the first job, so there is one such thread for all backends; the
// connection and the session are opened on it as soon as the first backend is made, before anyone
// asks. It stops with the application object.
QObject* keychainContext() {
  static QObject* const context = [] {
    keychainThread = new QThread;
    keychainThread->setObjectName(QStringLiteral("keychain"));
    auto* onThread = new QObject;
    onThread->moveToThread(keychainThread);
    keychainThread->start();
    qAddPostRoutine([] {
      keychainThread->quit();
      keychainThread->wait(QDeadlineTimer(2000));
    });
    QMetaObject::invokeMethod(onThread, [] {
      auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(keychainService));
      prepare(job, openingAccount);
      job->start();
    });
    return onThread;
  }();
  return context;
}

using Reply = std::function<void(KeychainOutcome)>;

// A locked collection or a hung daemon may never answer: the queue's time-out bounds every call.
class SecretServiceKeychain final : public KeychainBackend {
 public:
  explicit SecretServiceKeychain(int timeoutMs) : queue(timeoutMs) { keychainContext(); }

  void read(const QString& account, Done done) override {
    run(std::move(done), [account](Reply reply) {
      auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(keychainService));
      prepare(job, account);
      QObject::connect(job, &QKeychain::Job::finished, job, [job, reply](QKeychain::Job*) {
        KeychainOutcome out = outcomeOf(job);
        if (out.kind == KeychainOutcome::Kind::ok) out.data = job->binaryData();
        reply(std::move(out));
      });
      job->start();
    });
  }

  void write(const QString& account, const QByteArray& data, Done done) override {
    run(std::move(done), [account, data](Reply reply) {
      auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(keychainService));
      prepare(job, account);
      // Binary data: the value's UTF-8 bytes survive whole, U+0000 included.
      job->setBinaryData(data);
      QObject::connect(job, &QKeychain::Job::finished, job,
                       [job, reply](QKeychain::Job*) { reply(outcomeOf(job)); });
      job->start();
    });
  }

  void remove(const QString& account, Done done) override {
    run(std::move(done), [account](Reply reply) {
      auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(keychainService));
      prepare(job, account);
      QObject::connect(job, &QKeychain::Job::finished, job,
                       [job, reply](QKeychain::Job*) { reply(outcomeOf(job)); });
      job->start();
    });
  }

 private:
  // The answers of the jobs on the keychain's thread, kept here on the backend's thread: the
  // keychain's thread hands over an outcome and a number, never a caller's reply, so every reply
  // is answered, or dropped with the backend, on this thread.
  struct Waiting {
    quint64 last = 0;
    std::unordered_map<quint64, Reply> answers;
  };

  // `start` runs on the keychain's thread.
  void run(Done done, std::function<void(Reply)> start) {
    queue.enqueue(
        [waiting = waiting, done, start](TimedQueue::Finish finish) {
          const quint64 id = ++waiting->last;
          waiting->answers.emplace(
              id, [done, finish](KeychainOutcome out) { finish([done, out] { done(out); }); });
          const std::weak_ptr<Waiting> to = waiting;
          const Reply handOver = [to, id](KeychainOutcome out) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [to, id, out] {
              const auto here = to.lock();
              if (!here) return;
              auto answer = here->answers.extract(id);
              if (!answer.empty()) answer.mapped()(out);
            });
          };
          QMetaObject::invokeMethod(keychainContext(), [start, handOver] { start(handOver); });
        },
        [done] {
          KeychainOutcome out;
          out.kind = KeychainOutcome::Kind::failed;
          out.status = -1;
          done(out);
        });
  }

  std::shared_ptr<Waiting> waiting = std::make_shared<Waiting>();
  TimedQueue queue;
};

}  // namespace

std::unique_ptr<KeychainBackend> makeSecretServiceKeychain(int timeoutMs) {
  return std::make_unique<SecretServiceKeychain>(timeoutMs);
}

}  // namespace host_platform
