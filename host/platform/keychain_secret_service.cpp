#include <qt6keychain/keychain.h>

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

using Reply = std::function<void(KeychainOutcome)>;

// A locked collection or a hung daemon may never answer: the queue's time-out bounds every call.
class SecretServiceKeychain final : public KeychainBackend {
 public:
  explicit SecretServiceKeychain(int timeoutMs) : queue(timeoutMs) {}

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
  void run(Done done, std::function<void(Reply)> start) {
    queue.enqueue(
        [done, start](TimedQueue::Finish finish) {
          start([done, finish](KeychainOutcome out) { finish([done, out] { done(out); }); });
        },
        [done] {
          KeychainOutcome out;
          out.kind = KeychainOutcome::Kind::failed;
          out.status = -1;
          done(out);
        });
  }

  TimedQueue queue;
};

}  // namespace

std::unique_ptr<KeychainBackend> makeSecretServiceKeychain(int timeoutMs) {
  return std::make_unique<SecretServiceKeychain>(timeoutMs);
}

}  // namespace host_platform
