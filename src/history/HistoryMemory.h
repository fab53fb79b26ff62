#pragma once

#include "history/HistoryStore.h"
#include "history/RowFingerprint.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace tallemo::history {

// What a window keeps of its history from one command to the next, so that the rows it meets
// again cost neither their fingerprints nor a look-up in the file: working out a row's identity
// (reading its date and amount, SHA-256) and reading the history were most of a command's
// history share when the same statement is pasted again, which is the usual case.
//
// Identities depend only on the row and on how the kind fingerprints it, and stay true. What the
// file holds of a fingerprint stays true only while nobody else writes the file: the owner
// forgets it (forgetCopies) whenever that cannot be ruled out.
class HistoryMemory {
public:
    struct Identity {
        Fingerprint fingerprint{};
        bool hasEarlier = false; // see RowFingerprinter::identity
    };

    // libstdc++'s hash of bytes: Qt's seeded one took a command on a long statement about half
    // as long again for the same rows.
    struct CellsHash {
        using is_transparent = void;
        std::size_t operator()(QByteArrayView cells) const noexcept {
            return std::hash<std::string_view>{}(
                std::string_view(cells.data(), static_cast<std::size_t>(cells.size())));
        }
    };
    struct CellsEqual {
        using is_transparent = void;
        bool operator()(QByteArrayView a, QByteArrayView b) const noexcept { return a == b; }
    };
    // A row's identifying cells, in UTF-8, to its identity.
    using Identities = std::unordered_map<QByteArray, Identity, CellsHash, CellsEqual>;

    // The identities of the rows of one fingerprinter's setting (RowFingerprinter::setting()).
    Identities& identities(const QByteArray& setting);
    // Takes the identity of a row of that setting; an oversized table starts over.
    static void keepIdentity(Identities& table, QByteArrayView cells, const Identity& identity);

    // What the file held of a fingerprint when it was last read or written by this window; a
    // fingerprint the file did not hold is known too, as no copies.
    std::optional<EarlierCopies> copies(const Fingerprint& fingerprint) const;
    void keepCopies(const Fingerprint& fingerprint, const EarlierCopies& copies);
    // The fingerprint is being recorded as standing times in a conversion copied at time: what
    // the file will hold of it, as the record merges it with what it held (the larger count, the
    // later time). Nothing when that was not known.
    void expectRecorded(const Fingerprint& fingerprint, int times, qint64 time);
    // The file may have changed behind the window's back: what it holds must be read again.
    void forgetCopies() { m_copies.clear(); }

private:
    std::unordered_map<QByteArray, Identities, CellsHash, CellsEqual> m_identities;
    std::unordered_map<Fingerprint, EarlierCopies, FingerprintHash> m_copies;
};

} // namespace tallemo::history
