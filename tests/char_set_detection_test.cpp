// CHARSET=AUTO on guides in each set it tells apart: samples written for these
// tests in six languages, encoded when the test runs, and the rules for texts
// too short or too plain to tell.

#include <gtest/gtest.h>

#include <iconv.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/char_sets.h"
#include "engine/conversion_run.h"
#include "tests/support/option_set_fixture.h"
#include "tests/support/scratch_dir.h"

namespace quirlin {
namespace {

using test::ScratchDir;

// The samples are kept here in UTF-8 and turned into each set's bytes by Encoded when a test runs.
// A sample may only hold characters that have a place in every set it is paired with in kSamples.
// This one also goes through the AmigaPL table, which knows the eighteen Polish letters and ASCII
// and nothing else, so one typographic dash or quote would make the encoded text empty.
const char* const kPolish = R"(Gra polega na układaniu kart w kolumnach według koloru i wartości. Każdą kartę można przenieść
na stos, jeśli jest o jeden niższa od karty leżącej na wierzchu. Zwycięża ten, kto jako pierwszy
opróżni wszystkie kolumny. Przed rozpoczęciem gry należy wybrać poziom trudności oraz zdecydować,
czy wolno cofać ruchy. Większość opcji zmienisz w oknie ustawień, które otwiera się z menu.
Jeżeli program się zawiesi, zapisz pozycję i uruchom go ponownie; źle ustawione ścieżki również
powodują błędy. Życzymy miłej zabawy i dziękujemy za zgłoszenia usterek.
)";

// Nothing here but Cyrillic letters and ASCII, so the one text fits Windows-1251, KOI8-R,
// ISO-8859-5 and UTF-8 alike.
const char* const kRussian = R"(Эта программа показывает содержимое справочных файлов и позволяет переходить по ссылкам между
разделами. Чтобы открыть документ, выберите его в окне запроса или перетащите значок на окно.
Кнопки вверху служат для перехода к оглавлению, к предыдущему и следующему разделу. Если текст
не помещается на экране, его можно прокручивать. Настройки сохраняются в значке программы.
Об ошибках просим сообщать автору по электронной почте; новые версии выходят несколько раз в год.
)";

// The letters š, ť and ž matter here: ISO-8859-2 has š at 0xB9 and Windows-1250 has it at 0x9A,
// while most other Czech letters have the same byte in both sets. A text without them could not
// tell the two apart.
const char* const kCzech = R"(Tento program převádí dokumenty do podoby, kterou lze číst v prohlížeči. Každý uzel se uloží do
samostatného souboru a odkazy mezi nimi zůstanou zachovány. Před spuštěním zkontrolujte, že cílový
adresář existuje a že do něj smíte zapisovat. Nastavení se ukládají do ikony, takže příště
nemusíte nic vyplňovat znovu. Pokud narazíte na chybu, pošlete prosím krátký popis a ukázku
souboru, na kterém se objevila. Děkujeme všem, kteří pomáhali s překladem a testováním.
)";

// Its umlauts and ß have a place in ISO-8859-2 as well as in ISO-8859-1. The thresholds below need
// that, because they encode this text together with some Polish words as ISO-8859-2.
const char* const kGerman = R"(Dieses Programm wandelt Anleitungen in Seiten um, die man mit jedem Browser lesen kann. Für jeden
Knoten entsteht eine eigene Datei, und die Verweise zwischen den Seiten bleiben erhalten. Bevor Sie
beginnen, prüfen Sie bitte, ob das Zielverzeichnis existiert und ob Sie dort schreiben dürfen.
Die Einstellungen werden im Piktogramm gespeichert, so daß Sie beim nächsten Mal nichts erneut
eingeben müssen. Über Fehlermeldungen und Vorschläge freuen wir uns sehr; größere Änderungen
folgen in späteren Versionen.
Wählen Sie im Menü "Einstellungen" die Schrift für die Überschriften, die Größe der Ränder und
ob Verweise unterstrichen werden. Außerdem läßt sich für jede Seite ein eigener Fuß hinzufügen;
größere Dokumente können Sie in einer einzigen Datei zusammenfassen, was sich zum Drucken eignet.
Für Schüler und Lehrer gibt es eine ermäßigte Fassung. Bitte schicken Sie Ihre Wünsche, Grüße
und Fehlerberichte an die Anschrift im Anhang; wir bemühen uns, jede Nachricht binnen zwei Wochen
zu beantworten, und veröffentlichen häufig gestellte Fragen später in der Übersicht.
)";

// ISO-8859-1 has no œ, so "noeud" has to stay spelled with two letters; with the ligature Encoded
// would return nothing and the sample's test would fail.
const char* const kFrench = R"(Ce programme transforme les documents en pages que l'on peut lire avec n'importe quel navigateur.
Chaque noeud devient un fichier à part, et les liens entre les pages sont conservés. Avant de
commencer, vérifiez que le répertoire de destination existe et que vous avez le droit d'y écrire.
Les réglages sont enregistrés dans l'icône : la prochaine fois, vous n'aurez rien à saisir de
nouveau. Si vous rencontrez une erreur, envoyez-nous une brève description et le fichier concerné.
Merci à tous ceux qui ont participé à la traduction et aux essais, été comme hiver.
Dans le menu des préférences, choisissez la police des titres, la largeur des marges et la
couleur des liens déjà visités. Un pied de page différent peut être ajouté à chaque page ; les
très longs documents se réunissent en un seul fichier, plus pratique à imprimer ou à déplacer.
Les élèves et les enseignants bénéficient d'une version à prix réduit. Écrivez-nous à l'adresse
indiquée à la fin du manuel ; nous répondons à chaque message en moins de deux semaines, et les
questions fréquentes seront publiées plus tard dans l'aperçu général, après vérification.
)";

// All the bytes above 127 are signs here, none an accented letter. In ISO-8859-1 £ ± ¼ are 0xA3,
// 0xB1 and 0xBC, which ISO-8859-2 reads as Ł ą ź, so the text tempts a detector that looks at
// single bytes.
const char* const kEnglish = R"(Price list, summer edition. The boxed set costs £24 (£19½ for members), the manual alone £6¼ and
the poster £3¾. Shipping within the country is £2 ·  abroad it is £4½ per parcel. All prices ×1
for single copies, ×0.9 for ten or more. Store the disks between 10° and 30° and away from
magnets. © The Example Software Company; «Quirlin» and «Orvandel» are names of our own.
Questions? Write to us; we answer within a week, most days within 48 hours ± a little.
Opening hours: Monday to Friday, 9·00 to 17·30; Saturday 10·00 to 13·00. Parcels over 2 kg cost
£1½ more. Our sales desk: ½ mile north of the station, 3rd floor; look for the sign with the ° mark.
Disk sizes: 3½" and 5¼"; the old 8" disks are not sold. Temperatures in °C, weights ±5 %.
)";
// Only ő sets this apart from ISO-8859-1: its byte 0xF5 is õ there, while á é í ó ö ú ü have the
// same bytes in both sets.
const char* const kHungarian = R"(Ez a program a dokumentumokat olyan oldalakká alakítja, amelyeket bármely böngésző megjelenít.
Minden csomópont külön fájlba kerül, és az oldalak közötti hivatkozások megmaradnak. Mielőtt
elkezdené, ellenőrizze, hogy a célkönyvtár létezik-e, és hogy írhat-e bele. A beállítások az
ikonban tárolódnak, így legközelebb semmit sem kell újra kitöltenie. Ha hibát talál, küldjön
rövid leírást és egy fájlt, amelyen a hiba előjön. Köszönjük mindenkinek, aki segített.
)";

// The Polish letters where AmigaPL has them, each in UTF-8 and as its byte. The
// table is the test's own, so that a fault in the converter's shows.
constexpr struct {
    // Two bytes for each of these letters, and they are compared as a whole: Ó and ó begin with
    // the same byte, 0xC3, as do many letters that are not Polish.
    const char* utf8;
    char byte;
} kAmigaPlLetters[] = {
    {"Ą", '\xC2'}, {"Ć", '\xCA'}, {"Ę", '\xCB'}, {"Ł", '\xCE'}, {"Ń", '\xCF'}, {"Ó", '\xD3'},
    {"Ś", '\xD4'}, {"Ź", '\xDA'}, {"Ż", '\xDB'}, {"ą", '\xE2'}, {"ć", '\xEA'}, {"ę", '\xEB'},
    {"ł", '\xEE'}, {"ń", '\xEF'}, {"ó", '\xF3'}, {"ś", '\xF4'}, {"ź", '\xFA'}, {"ż", '\xFB'},
};

// The UTF-8 text in the set: by the C library's iconv, AmigaPL by the table
// above. Empty when a character has no place in the set.
std::string Encoded(const std::string& text, const std::string& set) {
    if (set == "AmigaPL") {
        std::string out;
        // The loop has no step of its own: each pass moves on by a whole letter of the table or by
        // one ASCII byte, or gives up, so it cannot stand still.
        for (std::size_t i = 0; i < text.size();) {
            bool found = false;
            for (const auto& letter : kAmigaPlLetters)
                if (text.compare(i, std::char_traits<char>::length(letter.utf8), letter.utf8) == 0) {
                    out += letter.byte;
                    i += std::char_traits<char>::length(letter.utf8);
                    found = true;
                    break;
                }
            // A byte above 127 that starts no letter of the table makes the whole text unfit. For
            // "ä" (0xC3 0xA4) the result is empty, not a text with the letter left out, so a
            // caller can notice it.
            if (!found && static_cast<unsigned char>(text[i]) >= 0x80)
                return {};
            if (!found)
                out += text[i++];
        }
        return out;
    }
    // The set converted to comes first, the one converted from second.
    iconv_t converter = iconv_open(set.c_str(), "UTF-8");
    // iconv_open reports failure as -1 cast to its handle type, not as a null pointer; a set name
    // the library does not know ends here.
    if (converter == reinterpret_cast<iconv_t>(-1))
        return {};
    // The input is copied because iconv takes a pointer to characters that are not const. The
    // output has four bytes of room for each byte read, more than the sets used here need: their
    // characters take no more bytes than in UTF-8.
    std::string in = text, out(text.size() * 4, '\0');
    char* inPointer = in.data();
    char* outPointer = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    // iconv moves both pointers on and counts both remainders down; its return value is not the
    // length written.
    const std::size_t done = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    // Closed before the result is looked at, so that the handle is released on both ways out.
    iconv_close(converter);
    // A conversion that stopped part way counts as none: the bytes already written are dropped.
    if (done == static_cast<std::size_t>(-1))
        return {};
    // What is left of the room is cut off. Ten two-letter-byte characters are 20 bytes in and 80
    // of room; with 70 left over, the text is 10 bytes long.
    out.resize(out.size() - outLeft);
    return out;
}

// The body must end with a newline, or "@endnode" would not begin a line. The words put around it
// are plain ASCII, so the number of bytes above 127 in the guide is that of the body, which the
// threshold tests rely on.
std::string GuideOf(const std::string& body) {
    return "@database sample.guide\n@node Main \"Sample\"\n" + body + "@endnode\n";
}

struct SampleCase {
    const char* name;   // for the test's name
    const char* text;
    const char* encoding;   // iconv's name, or AmigaPL
    // What Verdict() must answer when it is called without a guess function.
    CharSetId verdict;
};

// The same text appears in several sets, so only the bytes can decide: ą is 0xE2 in AmigaPL, 0xB1
// in ISO-8859-2 and 0xB9 in Windows-1250. A new row in a set other than UTF-8 needs at least
// kFewestHighBytes bytes above 127, which ThresholdSamples checks.
const SampleCase kSamples[] = {
    {"PolishAmigaPl", kPolish, "AmigaPL", CharSetId::AmigaPl},
    {"PolishIso88592", kPolish, "ISO-8859-2", CharSetId::Latin2},
    {"PolishWindows1250", kPolish, "CP1250", CharSetId::Windows1250},
    {"RussianWindows1251", kRussian, "CP1251", CharSetId::Windows1251},
    {"RussianKoi8R", kRussian, "KOI8-R", CharSetId::Koi8R},
    {"RussianIso88595", kRussian, "ISO-8859-5", CharSetId::Latin5Cyrillic},
    {"CzechIso88592", kCzech, "ISO-8859-2", CharSetId::Latin2},
    {"CzechWindows1250", kCzech, "CP1250", CharSetId::Windows1250},
    // Two letters of its own (ő), the rest as in ISO-8859-1.
    {"HungarianIso88592", kHungarian, "ISO-8859-2", CharSetId::Latin2},
    {"GermanLatin1", kGerman, "ISO-8859-1", CharSetId::Latin1},
    {"FrenchLatin1", kFrench, "ISO-8859-1", CharSetId::Latin1},
    // Signs of ISO-8859-1 (£ ± ¼ ¾) that are Polish letters in ISO-8859-2.
    {"EnglishLatin1Signs", kEnglish, "ISO-8859-1", CharSetId::Latin1},
    {"PolishUtf8", kPolish, "UTF-8", CharSetId::Utf8},
    {"RussianUtf8", kRussian, "UTF-8", CharSetId::Utf8},
};

// Feeds the guide in order, pieceSize bytes at a time, the last piece being shorter where it does
// not come out even, and asks for the verdict once at the end. pieceSize must not be 0, or the
// loop would never advance.
CharSetId SurveyOf(const std::string& guide, std::size_t pieceSize) {
    CharSetSurvey survey;
    for (std::size_t pos = 0; pos < guide.size(); pos += pieceSize)
        survey.Feed(std::string_view(guide).substr(pos, pieceSize));
    return survey.Verdict();
}

class SampleTest : public testing::TestWithParam<SampleCase> {};

TEST_P(SampleTest, AutoFindsTheSetOfTheSample) {
    const SampleCase& c = GetParam();
    const std::string body = Encoded(c.text, c.encoding);
    // Without this stop an empty body would leave only the ASCII lines of GuideOf, which count as
    // ISO-8859-1, and the rows that expect that set would pass with no sample in them.
    ASSERT_FALSE(body.empty()) << "the sample does not fit " << c.encoding;
    const std::string guide = GuideOf(body);
    // First the whole guide in one piece, as the measure for the cut one below.
    EXPECT_EQ(SurveyOf(guide, guide.size()), c.verdict);
    // Fed in small pieces, lines and characters cut across them.
    EXPECT_EQ(SurveyOf(guide, 7), c.verdict);
}

// GoogleTest builds the test names from the first column, so it must be unique within the table
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Languages, SampleTest, testing::ValuesIn(kSamples),
                         [](const testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

// The body is already encoded. The tables of these cases are filled before any test runs, when
// nothing can be asserted yet, so a text that did not fit its set arrives here as an empty string
// and has to be caught by a test.
struct ThresholdCase {
    const char* name;
    std::string body;
    CharSetId verdict;
    // Stands in for the library's guess. Rows that leave it out use the real function; the others
    // pass a fixed answer, so that their verdict depends on the survey's own rules and not on what
    // the library makes of the bytes.
    std::string (*guess)(std::string_view) = sys::GuessCharSetName;
};

// A guess that ignores the text and gives the same name each time. The name is a template argument
// because the field takes a plain function pointer, which a lambda with a capture cannot become.
template <const char* name>
std::string Says(std::string_view) {
    return name;
}
// Named arrays, because a string literal cannot be a template argument.
constexpr char kIso88592[] = "ISO-8859-2", kWindows1251[] = "WINDOWS-1251", kMacCyrillic[] = "MAC-CYRILLIC";

// The first sentence of samples, and texts in which nothing is sure, some with
// the guess the library might make of them.
const ThresholdCase kThresholds[] = {
    {"PureAscii", std::string(5000, 'a') + "\n", CharSetId::Latin1},
    {"ShortRussianWindows1251", Encoded("Эта программа показывает файлы.\n", "CP1251"), CharSetId::Latin1},
    {"ShortPolishAmigaPl", Encoded("Każdą kartę można przenieść na stos.\n", "AmigaPL"), CharSetId::Latin1},
    {"ShortCzechIso88592", Encoded("Tento program převádí dokumenty, každý uzel zvlášť.\n", "ISO-8859-2"),
     CharSetId::Latin1},
    // A rule drawn in one byte (0xAF, a Polish letter in ISO-8859-2 and Windows-1250).
    {"LineArtOfOneByte", std::string(400, '\xAF') + "\n", CharSetId::Latin1},
    // Six Polish letters, but among many more others.
    {"FewPolishAmongGerman", Encoded(std::string(kGerman) + "Łódź, Gdańsk, Śląsk.\n", "ISO-8859-2"),
     CharSetId::Latin1},
    // Guesses that the letters do not bear out, and a set we do not read.
    {"GermanGuessedIso88592", Encoded(kGerman, "ISO-8859-1"), CharSetId::Latin1, Says<kIso88592>},
    {"GermanGuessedWindows1251", Encoded(kGerman, "ISO-8859-1"), CharSetId::Latin1, Says<kWindows1251>},
    {"LineArtGuessedWindows1251", std::string(400, '\xAF') + "\n", CharSetId::Latin1, Says<kWindows1251>},
    {"RussianGuessedMacCyrillic", Encoded(kRussian, "CP1251"), CharSetId::Latin1, Says<kMacCyrillic>},
    // ... and ones that they do.
    {"CzechGuessedIso88592", Encoded(kCzech, "ISO-8859-2"), CharSetId::Latin2, Says<kIso88592>},
    {"RussianGuessedWindows1251", Encoded(kRussian, "CP1251"), CharSetId::Windows1251, Says<kWindows1251>},
};

// GoogleTest finds this by its name and the type of its argument and prints the row's name with
// it; otherwise it would show the raw bytes of the struct.
void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }

class ThresholdTest : public testing::TestWithParam<ThresholdCase> {};

// Each row carries its own verdict. The last two expect another set than ISO-8859-1, since there
// the letters bear the guess out.
TEST_P(ThresholdTest, TextsTooShortOrUnsureAreIso88591) {
    ASSERT_FALSE(GetParam().body.empty());
    CharSetSurvey survey;
    survey.Feed(GuideOf(GetParam().body));
    EXPECT_EQ(survey.Verdict(GetParam().guess), GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(Texts, ThresholdTest, testing::ValuesIn(kThresholds),
                         [](const testing::TestParamInfo<ThresholdCase>& info) { return std::string(info.param.name); });

// The short samples are picked by their place in kThresholds, rows 1 to 3, so a row put in before
// them has to move these numbers too. The Russian sentence comes nearest to the limit, with 27
// letters of one byte each.
TEST(ThresholdSamples, TheShortSamplesAreBelowTheFewestBytesAndTheLongOnesAbove) {
    // Otherwise the cases above would not test the threshold.
    const auto high = [](const std::string& s) {
        // Counts bytes and not characters; the cast is needed because char may be signed, and then
        // no char would reach 0x80.
        std::uint64_t n = 0;
        for (const char c : s)
            n += static_cast<unsigned char>(c) >= 0x80;
        return n;
    };
    EXPECT_LT(high(kThresholds[1].body), CharSetSurvey::kFewestHighBytes);
    EXPECT_LT(high(kThresholds[2].body), CharSetSurvey::kFewestHighBytes);
    EXPECT_LT(high(kThresholds[3].body), CharSetSurvey::kFewestHighBytes);
    for (const SampleCase& c : kSamples) {
        if (std::string(c.encoding) != "UTF-8") {
            // A sample that did not fit its set is empty, counts 0 and fails here as well, under
            // its name.
            EXPECT_GE(high(Encoded(c.text, c.encoding)), CharSetSurvey::kFewestHighBytes) << c.name;
        }
    }
}

// Words of Windows-1251 small letters (0xE0 onwards, а б в ...): `words` words of
// `letters` different letters each, the last cut short by `shortBy`.
std::string CyrillicWords(int words, int letters, int shortBy = 0) {
    std::string text;
    for (int w = 0; w < words; ++w) {
        // Only the last word is shortened: (2, 16, 1) gives 16 + 15 = 31 bytes above 127, and (2,
        // 16) gives 32.
        const int length = w + 1 == words ? letters - shortBy : letters;
        // Every word starts again at 0xE0, so more words add bytes but no new letters: (3, 11) has
        // 33 bytes and eleven different ones, (3, 12) has 36 and twelve. `letters` may be 32 at
        // most, as 0xE0 + 31 is 0xFF.
        for (int i = 0; i < length; ++i)
            text += static_cast<char>(0xE0 + i);
        // The space also breaks the run of high bytes, so the first letter of a word never counts
        // as following another.
        text += w + 1 == words ? "\n" : " ";
    }
    return text;
}

// `text` `times` over, as one line.
std::string Times(const std::string& text, int times) {
    // Repeating a group raises the number of bytes but not the number of different letters, which
    // lets a row pass the count of 32 and still fail a rule about variety.
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Two-letter Windows-1251 words of sixteen different letters: as many bytes
// follow another above 127 as do not.
std::string CyrillicPairs() {
    // Pass i adds 0xE0 + i, 0xF0 + i and a space. That makes 32 bytes above 127, of which the
    // second of each pair, 16 in all, follows another: exactly half. The text ends in a space, so
    // a single byte added after it stands alone and makes it 16 of 33, just under half.
    std::string text;
    for (int i = 0; i < 16; ++i)
        text += std::string{static_cast<char>(0xE0 + i), static_cast<char>(0xF0 + i % 16), ' '};
    return text;
}

// With this guess the library's answer cannot settle the matter, so a verdict of ISO-8859-2 in the
// Polish rows can only come from the rule on Polish letters.
constexpr char kMacCyrillicGuess[] = "MAC-CYRILLIC";

// On each side of the numbers of the rules. Fewer than 32 bytes above 127 are
// ISO-8859-1 whatever the guess. Polish: four of the nine letters, and four fifths
// of the letters beyond ASCII (a guess of a set we do not read leaves the rest
// ISO-8859-1). Cyrillic words: half the bytes Cyrillic letters, half of them after
// another such byte, a dozen different ones. A Central European guess: two of its
// own letters, and a fortieth of the letters.
const ThresholdCase kBoundaries[] = {
    {"ThirtyOneHighBytesAreTooFew", CyrillicWords(2, 16, 1), CharSetId::Latin1, Says<kWindows1251>},
    {"ThirtyTwoHighBytesAreEnough", CyrillicWords(2, 16), CharSetId::Windows1251, Says<kWindows1251>},
    {"ThreePolishLettersAreNotPolish", Encoded(Times("\u0105\u0107\u0119", 11) + "\n", "ISO-8859-2"),
     CharSetId::Latin1, Says<kMacCyrillicGuess>},
    {"FourPolishLettersArePolish", Encoded(Times("\u0105\u0107\u0119\u0142", 8) + "\n", "ISO-8859-2"),
     CharSetId::Latin2, Says<kMacCyrillicGuess>},
    {"PolishLettersFourFifthsOfTheLettersArePolish",
     Encoded(Times("\u0105\u0107\u0119\u0142", 8) + Times("\u00e4", 8) + "\n", "ISO-8859-2"), CharSetId::Latin2,
     Says<kMacCyrillicGuess>},
    {"PolishLettersUnderFourFifthsAreNotPolish",
     Encoded(Times("\u0105\u0107\u0119\u0142", 8) + Times("\u00e4", 9) + "\n", "ISO-8859-2"), CharSetId::Latin1,
     Says<kMacCyrillicGuess>},
    {"CyrillicLettersHalfTheBytesAreWords", CyrillicWords(2, 16) + std::string(32, '\xAB') + "\n",
     CharSetId::Windows1251, Says<kWindows1251>},
    {"CyrillicLettersUnderHalfTheBytesAreNot", CyrillicWords(2, 16) + std::string(33, '\xAB') + "\n",
     CharSetId::Latin1, Says<kWindows1251>},
    {"HalfTheBytesAfterAnotherAreWords", CyrillicPairs() + "\n", CharSetId::Windows1251, Says<kWindows1251>},
    {"FewerThanHalfAfterAnotherAreNoWords", CyrillicPairs() + "\xEA\n", CharSetId::Latin1, Says<kWindows1251>},
    {"ElevenDifferentCyrillicLettersAreNoWords", CyrillicWords(3, 11), CharSetId::Latin1, Says<kWindows1251>},
    {"TwelveDifferentCyrillicLettersAreWords", CyrillicWords(3, 12), CharSetId::Windows1251, Says<kWindows1251>},
    {"OneLetterOfItsOwnBearsNoCentralEuropeanGuess", Encoded("\u0159" + Times("\u00e4", 31) + "\n", "ISO-8859-2"),
     CharSetId::Latin1, Says<kIso88592>},
    {"TwoLettersOfItsOwnBearOutTheGuess", Encoded("\u0159\u011b" + Times("\u00e4", 30) + "\n", "ISO-8859-2"),
     CharSetId::Latin2, Says<kIso88592>},
    {"TwoOwnLettersAFortiethOfTheLetters", Encoded("\u0159\u011b" + Times("\u00e4", 78) + "\n", "ISO-8859-2"),
     CharSetId::Latin2, Says<kIso88592>},
    {"TwoOwnLettersUnderAFortiethOfTheLetters", Encoded("\u0159\u011b" + Times("\u00e4", 79) + "\n", "ISO-8859-2"),
     CharSetId::Latin1, Says<kIso88592>},
};

class BoundaryTest : public testing::TestWithParam<ThresholdCase> {};

// The rows come in pairs that differ by one step. 32 Polish letters with 8 ä are 32 of 40, four
// fifths, and with 9 they are 32 of 41. 32 Cyrillic letters with 32 bytes 0xAB, a quotation mark
// in Windows-1251, are half, and with 33 they are not. ř and ě with 78 ä are 2 of 80, a fortieth,
// and with 79 they are 2 of 81. Whoever changes a limit in the survey must move both rows of its
// pair.
TEST_P(BoundaryTest, TheVerdictTurnsWhereTheRuleSays) {
    CharSetSurvey survey;
    survey.Feed(GuideOf(GetParam().body));
    EXPECT_EQ(survey.Verdict(GetParam().guess), GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(Rules, BoundaryTest, testing::ValuesIn(kBoundaries),
                         [](const testing::TestParamInfo<ThresholdCase>& info) { return std::string(info.param.name); });

// The first two rows are picked by their place and stand on either side of kFewestHighBytes, so
// they must stay first in kBoundaries.
TEST(BoundarySamples, StandOnEachSideOfTheNumbers) {
    const auto high = [](const std::string& s) {
        std::uint64_t n = 0;
        for (const char c : s)
            n += static_cast<unsigned char>(c) >= 0x80;
        return n;
    };
    EXPECT_EQ(high(kBoundaries[0].body), CharSetSurvey::kFewestHighBytes - 1);
    EXPECT_EQ(high(kBoundaries[1].body), CharSetSurvey::kFewestHighBytes);
    // The other rows must clear the lowest count, or they would come out as ISO-8859-1 for being
    // short and never reach the rule they are meant for. A text that could not be encoded shows
    // here too, as it counts 0.
    for (std::size_t i = 2; i < std::size(kBoundaries); ++i)
        EXPECT_GE(high(kBoundaries[i].body), CharSetSurvey::kFewestHighBytes) << kBoundaries[i].name;
}

// These tests go beyond the survey: they run whole conversions and look at the listing, the page
// and the outcome.
class AutoRunTest : public test::OptionSetFixture {
protected:
    // Converts sample.guide in the scratch folder with the words given.
    test::CommandResult Convert(const std::vector<std::string>& words) {
        // The guide is named without a folder and the command runs in the scratch folder; as no TO
        // is given, the pages land there too, where the tests read them.
        std::vector<std::string> args = {"sample.guide"};
        args.insert(args.end(), words.begin(), words.end());
        return test::RunQuirlin(args, dir.path);
    }
    // GoogleTest makes a new fixture for each test, so no test sees the guide or the pages of
    // another.
    ScratchDir dir;
};

TEST_F(AutoRunTest, TheListingNamesTheSetFoundAndThePageShowsItsLetters) {
    test::WriteFile(dir / "sample.guide", GuideOf(Encoded(kPolish, "AmigaPL")));
    const test::CommandResult r = Convert({"CHARSET=AUTO", "VERBATIM"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The whole output is compared, which also fixes the order: the set is named before the scan
    // begins.
    EXPECT_EQ(r.out, "Quirlin 3.7\nCharacter set: AmigaPL\nScanning AmigaGuide document\nConverting into HTML\n"
                     "Creating page 'main.html' (Title: 'Sample')\nAll finished!\n");
    // "układaniu", "według", "wartości", "Każdą"
    const std::string page = test::ReadFile(dir / "main.html");
    // The page writes these letters as decimal character references: ł is U+0142, 322 in decimal,
    // and ą is U+0105, 261. Its byte in the guide, 0xEE for ł, would be î in ISO-8859-1, so the
    // numbers show that the guide was read in the set found.
    for (const char* word : {"uk&#322;adaniu", "wed&#322;ug", "warto&#347;ci", "Ka&#380;d&#261;"})
        EXPECT_NE(page.find(word), std::string::npos) << word << "\n" << page;
}

TEST_F(AutoRunTest, TheListingNamesASetGivenAndNoneWithoutCharset) {
    test::WriteFile(dir / "sample.guide", GuideOf(Encoded(kRussian, "KOI8-R")));
    const std::string listed = "Quirlin 3.7\nCharacter set: KOI8-R\nScanning AmigaGuide document\n";
    // The name may be given in small letters and without its hyphen; the listing shows the usual
    // spelling. rfind with position 0 finds the text only at the very start of the output.
    EXPECT_EQ(Convert({"CHARSET=koi8r", "VERBATIM"}).out.rfind(listed, 0), 0u);
    EXPECT_EQ(Convert({"CHARSET=AUTO", "VERBATIM"}).out.rfind(listed, 0), 0u);
    // The line needs both words: VERBATIM without CHARSET leaves it out, and so does CHARSET=AUTO
    // without VERBATIM.
    EXPECT_EQ(Convert({"VERBATIM"}).out.find("Character set"), std::string::npos);
    EXPECT_EQ(Convert({"CHARSET=AUTO"}).out.find("Character set"), std::string::npos);
}

TEST_F(AutoRunTest, TheOutcomeNamesTheSetTheGuideWasReadIn) {
    test::WriteFile(dir / "sample.guide", GuideOf(Encoded(kRussian, "CP1251")));
    OptionSet options;
    SetLabelDefaults(options);
    const std::string guide = dir / "sample.guide";
    // The options hold bare pointers into these strings, so `guide` and `dir` must outlive every
    // run below and must not be changed in between.
    options.FILE = guide.c_str();
    options.TO = dir.path.c_str();
    options.NOWARN = 1;
    RunConsole quiet;
    quiet.progress = false;
    // Swallows the messages, among them those of the run that is meant to fail.
    quiet.message = [](const std::string&) {};
    const struct {
        // Null stands for a run without CHARSET.
        const char* charset;
        // Empty where the run fails on a name it does not know, so that no set is reported as
        // read.
        std::optional<CharSetId> read;
        Outcome::Status status;
    } kCases[] = {
        {nullptr, CharSetId::Latin1, Outcome::Status::Ok},
        {"AUTO", CharSetId::Windows1251, Outcome::Status::Ok},
        {"ISO-8859-5", CharSetId::Latin5Cyrillic, Outcome::Status::Ok},
        {"EBCDIC", std::nullopt, Outcome::Status::Failed},
    };
    // The guide stays in Windows-1251 throughout and only CHARSET changes. Just AUTO looks at the
    // bytes: without the option the guide is read as ISO-8859-1, and a set that is given holds
    // even where the bytes are of another, as in the ISO-8859-5 row.
    for (const auto& c : kCases) {
        options.CHARSET = c.charset;
        const Outcome outcome = RunConversion(options, quiet);
        EXPECT_EQ(outcome.status, c.status) << (c.charset ? c.charset : "no CHARSET");
        EXPECT_EQ(outcome.charSet, c.read) << (c.charset ? c.charset : "no CHARSET");
    }
}

}  // namespace
}  // namespace quirlin
