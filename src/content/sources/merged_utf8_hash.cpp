#include "content/sources/merged_utf8_hash.h"

#include "platform/async/async.h"

namespace tesk {

QCoro::Task<QString> mergedUtf8Hash(std::optional<CryptoDigest> downloadSha1, QByteArray merged,
                                    qsizetype downloadedBytes)
{
    if (downloadSha1 && merged.size() >= downloadedBytes) {
        // The appended catalogue lines (a few kilobytes) are all that is left to add.
        downloadSha1->add(QByteArrayView(merged).sliced(downloadedBytes));
        co_return QString::fromLatin1(downloadSha1->hexResult());
    }
    // The bytes are the text's UTF-8 form: their SHA-1 is the content hash.
    auto hashing = runInWorker([bytes = std::move(merged)] { return QString::fromLatin1(CryptoDigest::sha1Hex(bytes)); });
    co_return co_await std::move(hashing);
}

} // namespace tesk
