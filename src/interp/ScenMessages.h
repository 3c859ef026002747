#pragma once
// The reports of the script reader (Windows-1252). Each is shown with the file name and line.

namespace scenmsg {

constexpr const char kSyntax[] = "erreur de syntaxe.";
constexpr const char kSectionParity[] = "erreur de parit\xE9 section.";
constexpr const char kBlockParity[] = "erreur de parit\xE9 bloc.";
constexpr const char kEndOfFile[] = "fin de fichier inattendue.";
constexpr const char kToken[] = "token utilis\xE9 hors de son contexte.";
constexpr const char kSection[] =
    "section utilis\xE9"
    "e hors de son contexte.";
constexpr const char kOperand[] = "type op\xE9rande ill\xE9gal.";
constexpr const char kOperator[] = "op\xE9rateur ill\xE9gal.";
// printf format: the keyword of the missing parameter.
constexpr const char kMissing[] = "param\xE8tre obligatoire \"%s\" manquant.";
// Reports of this program's own, for faults the file format leaves open.
constexpr const char kDuplicate[] =
    "d\xE9"
    "claration en double.";
constexpr const char kTooManyPic[] = "trop de lignes \"PIC\" (10 au plus).";
constexpr const char kTooManyLance[] = "trop de lignes \"LANCE\" (10 au plus).";
constexpr const char kTooDeep[] = "imbrication de blocs trop profonde.";
constexpr const char kFatal[] = "Script narratif: erreur fatale";

}  // namespace scenmsg
