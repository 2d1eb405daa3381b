#pragma once

// The texts that the import of an earlier program's history writes on the rows it creates,
// so that those rows can be told apart (and a replayed import's duplicates found) later. The
// import writes them and the clean-up looks for them: both take them from here alone.
namespace MarqueursImport {

// The start of `notes` on imported till closings, supplier orders and client repayments.
inline constexpr char debutNotes[] = "Import KELVO SHOP";
// Found anywhere in the `motif` of an imported stock movement (withdrawal or correction).
inline constexpr char dansMotifStock[] = "import KELVO";
// The whole `motif` of an imported supplier repayment.
inline constexpr char motifFournisseur[] = "Import KELVO SHOP";
// The whole `motif` of an imported client credit note.
inline constexpr char motifAvoir[] = "Import KELVO SHOP";

} // namespace MarqueursImport
