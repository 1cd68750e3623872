// The rich text reader's vocabulary of skipped destinations and ignored control words.
#include "rtf_vocabulary.h"

#include <QHash>

namespace dorvel::tools {

const char *const OtherFormatting = "other formatting";

namespace {

const char *const Pictures = "pictures";
const char *const HeadersAndFooters = "headers and footers";
const char *const Comments = "comments";
const char *const Lists = "list numbering";
const char *const IndexEntries = "index entries";
const char *const Tables = "tables";
const char *const PageLayout = "page layout";

const QHash<QByteArray, const char *> &skippedDestinations()
{
    static const QHash<QByteArray, const char *> destinations = {
        {"pict", Pictures}, {"shppict", Pictures}, {"nonshppict", Pictures}, {"listpicture", Pictures},
        {"object", "embedded objects"}, {"shp", "drawings"}, {"shpgrp", "drawings"}, {"do", "drawings"},
        {"header", HeadersAndFooters}, {"headerl", HeadersAndFooters}, {"headerr", HeadersAndFooters},
        {"headerf", HeadersAndFooters}, {"footer", HeadersAndFooters}, {"footerl", HeadersAndFooters},
        {"footerr", HeadersAndFooters}, {"footerf", HeadersAndFooters},
        {"footnote", "footnotes"},
        {"info", "document information"}, {"userprops", "document information"},
        {"docvar", "document variables"},
        {"stylesheet", "styles"},
        {"listtable", Lists}, {"listoverridetable", Lists}, {"pn", Lists}, {"pnseclvl", Lists},
        {"bkmkstart", "bookmarks"}, {"bkmkend", "bookmarks"},
        {"annotation", Comments}, {"atnid", Comments}, {"atnauthor", Comments}, {"atrfstart", Comments},
        {"atrfend", Comments}, {"atndate", Comments}, {"atnref", Comments}, {"atnparent", Comments},
        {"xe", IndexEntries}, {"txe", IndexEntries}, {"rxe", IndexEntries}, {"tc", "table of contents entries"},
        {"nesttableprops", Tables},
        {"background", "page background"},
        {"formfield", "form fields"},
        // Bookkeeping: separators of footnotes that the document does not hold anyway, tables of
        // files, revision authors and save ids, the generator, theme and schema data, font
        // alternatives and the defaults that the writer writes itself.
        {"ftnsep", nullptr}, {"ftnsepc", nullptr}, {"ftncn", nullptr}, {"aftnsep", nullptr},
        {"aftnsepc", nullptr}, {"aftncn", nullptr}, {"filetbl", nullptr}, {"revtbl", nullptr},
        {"rsidtbl", nullptr}, {"generator", nullptr}, {"xmlnstbl", nullptr}, {"themedata", nullptr},
        {"colorschememapping", nullptr}, {"latentstyles", nullptr}, {"datastore", nullptr},
        {"panose", nullptr}, {"falt", nullptr}, {"fname", nullptr}, {"defchp", nullptr},
        {"defpap", nullptr}, {"wgrffmtfilter", nullptr}, {"mmathPr", nullptr}, {"pgdsctbl", nullptr},
        {"fchars", nullptr}, {"lchars", nullptr}, {"template", nullptr}, {"datafield", nullptr},
        {"blipuid", nullptr}, {"pgptbl", nullptr}, {"protusertbl", nullptr},
    };
    return destinations;
}

// Control words whose loss changes nothing the document shows, or that the writer writes anyway.
const QHash<QByteArray, const char *> &ignoredWords()
{
    static const QHash<QByteArray, const char *> words = [] {
        QHash<QByteArray, const char *> made;
        for (const char *word :
             {"rtf", "ansi", "mac", "pc", "pca", "ansicpg", "deff", "deflang", "deflangfe", "adeflang", "adeflangfe",
              "deftab", "uc", "lang", "langfe", "langnp", "langfenp", "alang", "loch", "hich", "dbch", "ltrch",
              "rtlch", "ltrpar", "ltrsect", "ltrrow", "ltrdoc", "cgrid", "nowidctlpar", "widctlpar", "hyphpar",
              "aspalpha", "aspnum", "faauto", "adjustright", "insrsid", "charrsid", "pararsid", "sectrsid",
              "delrsid", "rsid", "rsidroot", "styrsid", "tblrsid", "viewkind", "viewscale", "viewzk", "viewbksp",
              "fet", "noqfpromote", "nouicompat", "wrapdefault", "sectd", "sbknone", "sectdefaultcl", "sftnbj",
              "linex", "endnhere", "fcs", "afs", "af", "ab", "ai", "kerning", "noproof", "s", "cs", "ds",
              "stshfdbch", "stshfloch", "stshfhich", "stshfbi", "themelang", "themelangfe", "themelangcs",
              "fromtext", "fromhtml", "htmautsp", "fldlock", "flddirty", "fldedit", "fldpriv", "itap",
              "trackformatting", "trackmoves", "nolnhtadjtbl", "jexpand", "horzdoc", "dghspace", "dgvspace",
              "dghorigin", "dgvorigin", "dghshow", "dgvshow", "dgmargin", "formshade", "splytwnine",
              "ftnlytwnine", "useltbaln", "alntblind", "lytcalctblwd", "lyttblrtgr", "lnbrkrule", "nobrkwrptbl",
              "snaptogridincell", "allowfieldendsel", "wrppunct", "asianbrkrule", "newtblstyruls", "nogrowautofit",
              "usenormstyforlist", "noindnmbrts", "felnbrelev", "nocxsptable", "indrlsweleven", "noafcnsttbl",
              "afelev", "utinl", "hwelev", "spltpgpar", "notcvasp", "notbrkcnstfrctbl", "notvatxbx", "krnprsnet",
              "cachedcolbal", "validatexml", "saveinvalidxml", "showplaceholdtext", "ignoremixedcontent",
              "saveprevpict", "donotshowmarkup", "donotshowcomments", "donotshowinsdel", "donotshowprops",
              "dntblnsbdb", "noxlattoyen", "expshrtn", "ftnbj", "aenddoc", "aftnnrlc", "aftnstart", "ftnstart",
              "ftnrstcont", "aftnrstcont", "ftnnar", "aftnnar", "ftnnalc", "aftnnalc", "pgbrdrhead", "pgbrdrfoot",
              "sectlinegrid", "sectspecifyl", "sectspecifycl", "sectunlocked", "ilfomacatclnup",
              "wpjst", "nospaceforul", "lsdstimax", "lsdlockeddef", "lsdsemihiddendef", "lsdunhideuseddef",
              "lsdqformatdef", "lsdprioritydef", "sbauto", "saauto", "outlinelevel"})
            made.insert(word, nullptr);
        for (const char *word : {"ls", "ilvl", "pnlvlblt", "pnlvlbody", "pnlvlcont", "pnindent", "pnstart"})
            made.insert(word, Lists);
        for (const char *word :
             {"paperw", "paperh", "margl", "margr", "margt", "margb", "gutter", "landscape", "margmirror", "facingp",
              "gutterprl", "psz", "pgwsxn", "pghsxn", "marglsxn", "margrsxn", "margtsxn", "margbsxn", "guttersxn",
              "lndscpsxn", "headery", "footery", "cols", "colsx", "colno", "colsr", "colw", "linebetcol",
              "pgnstart", "pgnstarts", "pgnrestart", "pgncont", "titlepg", "sbkpage", "sbkcol", "sbkodd",
              "sbkeven", "vertalt", "vertalc", "vertalb", "vertalj", "widowctrl", "pgbrdrt", "pgbrdrb", "pgbrdrl",
              "pgbrdrr", "pgbrdropt"})
            made.insert(word, PageLayout);
        for (const char *word : {"cell", "row", "cellx", "intbl", "nestcell", "nestrow", "nonesttables", "lastrow",
                                 "irow", "irowband", "ts"})
            made.insert(word, Tables);
        return made;
    }();
    return words;
}

} // namespace

TSkippedDestination SkippedDestination(const QByteArray &word)
{
    const auto found = skippedDestinations().constFind(word);
    if (found == skippedDestinations().constEnd())
        return {};
    return {true, found.value()};
}

const char *DroppedWithWord(const QByteArray &word)
{
    const auto found = ignoredWords().constFind(word);
    if (found != ignoredWords().constEnd())
        return found.value();
    // Row and cell properties: \trowd, \trgaph, \clbrdrt, \clvertalc, \tblind, ...
    if (word.startsWith("tr") || word.startsWith("cl") || word.startsWith("tbl"))
        return Tables;
    return OtherFormatting;
}

} // namespace dorvel::tools
