#include "common/help_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/base/cp1250.h"

namespace till::help {

namespace {

// The topics as written (UTF-8, "\n" between lines); helpTopics() turns
// them into the program's code page and line ends once.
struct TopicSource {
  const char* code;
  const char* title;
  const char* text;
};

const TopicSource kTopics[] = {
    {"GRAFIK", "Grafik planowanych zleceń", R"(
GRAFIK PLANOWANYCH ZLECEŃ

Kalendarz pokazuje obłożenie warsztatu w kolejnych dniach. Kolor dnia mówi o stopniu zajęcia:
	zielony - są wolne godziny,
	żółty - zostało niewiele wolnego czasu,
	czerwony - dzień jest pełny,
	szary - dzień wolny od pracy.
Liczba w polu dnia to suma godzin zaplanowanych zleceń.

CZAS PRACY
Godziny otwarcia serwisu oraz czas pracy każdego stanowiska ustala się w parametrach grafiku. Zlecenie można zaplanować tylko w godzinach pracy wybranego stanowiska.

DODANIE WIZYTY
Wybierz dzień, doradcę serwisowego lub mechanika i godzinę rozpoczęcia, podaj klienta, pojazd i przewidywany czas pracy. Wizyta pojawi się w harmonogramie dnia.

HARMONOGRAM SZCZEGÓŁOWY
- lewy przycisk myszy - wybór wizyty,
- przeciągnięcie wizyty - przesunięcie jej na inną godzinę lub stanowisko,
- przeciągnięcie krawędzi wizyty - zmiana czasu jej trwania,
- dwukrotne kliknięcie - otwarcie zlecenia,
- prawy przycisk myszy - menu operacji na wizycie.)"},
    {"MONIT", "Monitor stanu zleceń", R"(
MONITOR STANU ZLECEŃ

Monitor pokazuje otwarte zlecenia naprawy i mierzy dla każdego z nich trzy czasy:
- czas od przyjęcia pojazdu,
- czas od ostatniej operacji na zleceniu,
- czas pozostały do obiecanego terminu wydania.

USTAWIENIA
W parametrach monitora podaje się, co ile minut odświeża on dane oraz po jakim czasie zlecenie uznaje się za opóźnione.

STATUSY OPÓŹNIEŃ
	w terminie - zlecenie przebiega zgodnie z planem,
	zagrożone - zbliża się termin wydania,
	opóźnione - termin minął.
Zlecenia zagrożone i opóźnione są wyróżnione kolorem, a monitor może dodatkowo ostrzegać komunikatem.)"},
    {"ABC", "Analizator stanów optymalnych", R"(
ANALIZATOR STANÓW OPTYMALNYCH (ABC)

Analiza przebiega w dwóch etapach na towarach magazynu WHX.

ETAP PIERWSZY - PRIORYTETY ZAMAWIANIA
Towary są szeregowane według udziału w obrocie i dzielone na grupy:
	A - towary dające największą część obrotu,
	B - towary o średnim udziale,
	C - towary o małym udziale,
	D - towary bez obrotu w badanym okresie.
Grupa wyznacza kolejność i staranność zamawiania.

ETAP DRUGI - STANY MINIMALNE I MAKSYMALNE
Na podstawie średniego dziennego rozchodu program proponuje stan minimalny i maksymalny każdego towaru. Propozycje można poprawić przed zapisaniem.

PUNKTY PRZYWRÓCENIA
Przed zapisaniem nowych stanów program zapamiętuje dotychczasowe. Zapisany punkt przywrócenia pozwala wrócić do poprzednich wartości.)"},
    {"ABCXYZ", "Analizator stanów optymalnych", R"(
ANALIZATOR STANÓW OPTYMALNYCH I MAKSYMALNYCH (ABC / XYZ / 1-3)

Analiza ma trzy etapy.
- ABC - podział towarów według udziału w wartości obrotu.
- XYZ - podział według regularności rozchodu: X stały, Y zmienny, Z sporadyczny.
- 1-3 - podział według liczby wydań w okresie: 1 częste, 2 średnie, 3 rzadkie.

ZAPAS BEZPIECZEŃSTWA
zapas bezpieczeństwa = współczynnik bezpieczeństwa x odchylenie dziennego rozchodu x pierwiastek z czasu dostawy w dniach

STAN MAKSYMALNY
stan maksymalny = zapas bezpieczeństwa + średni dzienny rozchód x (czas dostawy + okres między zamówieniami)

PRZYKŁAD ZAMÓWIENIA
Średni rozchód 2 szt. dziennie, odchylenie 1 szt., dostawa 4 dni, zamówienia co 7 dni, współczynnik 1,65:
zapas bezpieczeństwa = 1,65 x 1 x 2 = 3,3 szt., stan maksymalny = 3,3 + 2 x 11 = 25,3 szt.
Przy stanie 10 szt. zamawia się 15 szt.

WSPÓŁCZYNNIKI BEZPIECZEŃSTWA
	poziom obsługi 80% - 0,84
	poziom obsługi 85% - 1,04
	poziom obsługi 90% - 1,28
	poziom obsługi 95% - 1,65
	poziom obsługi 97% - 1,88
	poziom obsługi 98% - 2,05
	poziom obsługi 99% - 2,33)"},
    {"ROZLICZ", "Parowanie zapisów - rozliczenia", R"(
PAROWANIE ZAPISÓW - ROZLICZENIA

Na kontach rozrachunkowych księgi faktury po jednej stronie łączy się z zapłatami po drugiej.

PAROWANIE
Zaznacz fakturę i zapłatę (lub kilka zapisów) i wybierz operację parowania. Połączone zapisy otrzymują wspólny znak rozliczenia i znikają z listy nierozliczonych.

OPCJE
- parowanie automatyczne według numeru dokumentu,
- parowanie automatyczne według kwoty,
- rozłączenie wcześniej połączonych zapisów.

PRZENIESIENIE WYMUSZONE
Zapis wprowadzony po niewłaściwej stronie można wymusić na drugą stronę, aby dało się go sparować.

ZAPISY POMOCNICZE
Gdy kwoty się nie równają, na pozostałą różnicę tworzy się zapis pomocniczy, który pozostaje do rozliczenia później.)"},
    {"ZAMOW", "Zamówienia automatyczne", R"(
ZAMÓWIENIA AUTOMATYCZNE

Ilość do zamówienia program liczy dla każdego towaru:
- ze średniego dziennego zużycia w wybranym okresie,
- ze stanu minimalnego i maksymalnego,
- ze stanu bieżącego w magazynie,
- z ilości już zamówionych i będących w drodze,
- z zamienników ostatecznych: zapotrzebowanie na towar wycofany przechodzi na jego ostateczny zamiennik.
Gdy stan bieżący razem z towarem w drodze spada poniżej minimum, proponowana ilość uzupełnia stan do maksimum.)"},
    {"PRD", "Planowanie produkcji", R"(
PLANOWANIE PRODUKCJI

- lewy przycisk myszy - wybór zadania,
- przeciągnięcie zadania - zmiana terminu lub stanowiska,
- dwukrotne kliknięcie - szczegóły zadania,
- prawy przycisk myszy - menu: dodaj, usuń, podziel zadanie,
- kółko myszy - przewijanie osi czasu,
- Ctrl i kółko myszy - zmiana skali osi czasu.)"},
    {"VHX1", "Definiowanie umowy i oświadczenia", R"(
DEFINIOWANIE UMOWY I OŚWIADCZENIA

Teksty umowy i oświadczenia zawierają parametry w postaci numerów w nawiasach, np. [1], [2]. Przy wydruku program wstawia w ich miejsce dane:
	[1] - numer umowy,
	[2] - data umowy,
	[3] - nazwa i adres kupującego,
	[4] - marka, model i numer nadwozia pojazdu,
	[5] - cena pojazdu,
	[6] - kwota zaliczki,
	[7] - termin wydania pojazdu.

PRZYGOTOWANIE TEKSTU
Tekst wpisuje się w edytorze, wstawiając parametry w potrzebnych miejscach. Zmiana dotyczy kolejnych wydruków.

TEKSTY DOMYŚLNE
Przycisk przywracania tekstów domyślnych zastępuje własny tekst tekstem dostarczonym z programem.)"},
    {"VHX2", "Procedury programu", R"(
PROCEDURY PROGRAMU VHX

KARTA POJAZDU
Każdy pojazd ma kartę ze statusem: zamówiony, w drodze, na stanie, zarezerwowany, sprzedany, wydany.

ZAMÓWIENIA I REZERWACJE
Pojazd zamawia się u dostawcy, a po przyjęciu można go zarezerwować dla klienta.

ZALICZKI
Zaliczkę klienta rejestruje się w programie i przyjmuje w kasie. Przy sprzedaży zaliczka jest rozliczana.

ZAKUP
Formularze zakupu obejmują zakup od firmy i od osoby prywatnej wraz z należnymi podatkami.

OPERACJE MAGAZYNOWE
Przyjęcie, przesunięcie i wydanie pojazdu zmieniają jego status na karcie.

SPRZEDAŻ I ZAPŁATA
Faktura sprzedaży jest płacona w kasie; zapłata trafia do rozrachunków.

PRZEKAZANIE DO KSIĘGOWOŚCI
Dokumenty okresu przekazuje się do księgi jednym poleceniem.)"},
    {"HASLA", "Definiowanie indentyfikatorów i uprawnień", R"(
DEFINIOWANIE IDENTYFIKATORÓW I UPRAWNIEŃ

W każdym module programu użytkownik potrzebuje:
- czteroznakowego loginu, który wprowadza administrator po podaniu ogólnego identyfikatora administratora (ustalonego w ustawieniach instalacji),
- hasła dostępu, które użytkownik ustala sam przy pierwszym logowaniu,
- listy uprawnień, którą nadaje administrator przy zakładaniu lub poprawianiu loginu.

UPRAWNIENIA
	A - administrator
	D - kierownik (dyspozytor)
	M - mistrz (WKX)
	S - sprzedawca, także doradca serwisowy
	Z - zaopatrzenie (szerzej: magazynier)
	K - kasjer
	B - bank (rejestr operacji bankowych)
	U - uczeń
	R - recepcja
	G - gwarancje (WKX)
	KL - obsługa klientów (PNX)

Użytkownik może mieć dowolną liczbę uprawnień, także żadnego. Wpisuje się je jako jeden ciąg liter, z przecinkami lub bez.)"},
    {"ZORU", "Obsługa modułu kasowego", R"(
OBSŁUGA MODUŁU KASOWEGO

STRONA WPŁAT I WYPŁAT
Najpierw wybierz dokument: fakturę albo dyspozycję zaliczki. Przycisk źródła wskazuje moduł - magazyn WHX, warsztat WKX, salon pojazdów VHX, faktury dodatkowe IVX - a przycisk rodzaju: sprzedaż, zakup, zaliczka przyjęta, zaliczka zwracana.
Następnie ustal formę płatności. Przy płatności mieszanej, np. część gotówką i część kartą, wpisz poszczególne części w ich polach.
Przycisk rejestracji zapisuje wpłatę lub wypłatę i drukuje dowód KP albo KW, a gdy jest należna - także fakturę zaliczkową lub, przy zwrocie, jej korektę.

STRONA INNYCH OPERACJI KASOWYCH
Tu drukuje się bieżący raport kasowy i ustala stan początkowy kasy.
Przycisk operacji kasowych służy do wpłat i wypłat, które nie pochodzą z dokumentów innych modułów, np. odprowadzenia utargu do banku albo zaliczki dla pracownika.
Zaliczki pracowników i ich zwroty warto rejestrować oddzielnie od innych wypłat dla pracowników, np. wynagrodzeń - wtedy łatwo śledzić nierozliczone zaliczki.

STRONA ROZLICZEŃ
Tu sprawdza się należności i zobowiązania wszystkich modułów, drukuje zestawienie nierozliczonych zaliczek klientów i okresowy raport kasowy oraz wystawia dodatkowy paragon fiskalny na drukarce Posnet.)"},
    {"WKX1", "Obsługa bieżących zleceń", R"(
OBSŁUGA BIEŻĄCYCH ZLECEŃ

LISTA ZLECEŃ
Lista pokazuje otwarte zlecenia naprawy. Tryb wyświetlania pozwala oglądać wszystkie zlecenia, zlecenia wybranego doradcy albo tylko opóźnione; z listy otwiera się też monitor stanu zleceń.

EDYCJA I PODZLECENIA
Zlecenie można poprawiać do chwili zamknięcia. Podzlecenie wydziela część prac, np. rozliczaną z innym płatnikiem.

ZAMKNIĘCIE ZLECENIA
Zamknięcie wystawia dokument końcowy: fakturę, paragon albo potwierdzenie wewnętrzne.

ZAPOTRZEBOWANIE NA CZĘŚCI
Z zlecenia wysyła się do magazynu zapotrzebowanie na części; magazyn wydaje je na zlecenie.

KARTA MATERIAŁOWA
Pokazuje części i materiały wydane na zlecenie.

POLE WYSZUKIWANIA
Wpisz numer zlecenia, numer rejestracyjny albo nazwę klienta, aby szybko znaleźć zlecenie.)"},
    {"WKX2", "Obsługa dokumentów archiwalnych", R"(
OBSŁUGA DOKUMENTÓW ARCHIWALNYCH

W archiwum są dokumenty zamykające zlecenia naprawy: faktury, paragony, potwierdzenia wewnętrzne i korekty.
- Podgląd - wyświetla dokument wraz z pozycjami.
- Duplikat - drukuje ponownie dokument z oznaczeniem duplikatu.
- Korekta - wystawia fakturę korygującą do wybranego dokumentu.
- Wydruk ewidencji czasu pracy - zestawienie godzin mechaników według zleceń.
- Faktura zbiorcza - łączy kilka potwierdzeń wewnętrznych jednego płatnika w jedną fakturę.)"},
    {"REM", "Obsługa remanentu", R"(
OBSŁUGA REMANENTU

TRYBY
Dla towarów, których nie wpisano w czasie spisu, wybiera się jeden z dwóch trybów:
	1 - towar niewpisany ma stan zerowy,
	2 - towar niewpisany zachowuje stan z kartoteki.

ARKUSZE SPISOWE
Program drukuje arkusze spisowe według lokalizacji lub grup towarów.

RÓŻNICE
Wydruk różnic pokazuje niedobory i nadwyżki przed zatwierdzeniem.

REJESTRACJA
Zatwierdzenie remanentu wystawia dokumenty niedoboru i nadwyżki i ustala nowe stany.)"},
    {"CFC", "Struktura plików typu CFC", R"(
STRUKTURA PLIKÓW TYPU CFC

Plik jest tekstem, jeden wiersz to jedna linia dekretu, pola rozdziela średnik.

POLA PODSTAWOWE (typ, szerokość)
	1 - kod transakcji, znakowe, 2
	2 - typ dokumentu, znakowe, 3
	3 - numer dokumentu, znakowe, 20
	4 - data dokumentu, data RRRR-MM-DD, 10
	5 - data operacji, data RRRR-MM-DD, 10
	6 - konto Wn, znakowe, 20
	7 - konto Ma, znakowe, 20
	8 - kwota, liczbowe z kropką dziesiętną, 15
	9 - opis, znakowe, 50

POLA ROZSZERZONE
	10 - stawka VAT, znakowe, 3
	11 - kwota netto, liczbowe, 15
	12 - kwota VAT, liczbowe, 15
	13 - NIP kontrahenta, znakowe, 14
	14 - nazwa kontrahenta, znakowe, 50

KOD TRANSAKCJI
	01 - dokument nowy
	02 - korekta dokumentu
	03 - storno

KONTA I STAWKI
Konto zapisuje się z kreskami między częściami, np. 201-0001-000123. Stawkę VAT zapisuje się liczbą procent, zwolnienie jako ZW, niepodleganie jako NP.

TYPY DOKUMENTÓW
	FS - faktura sprzedaży
	FK - faktura korygująca
	FZ - faktura zakupu
	KP - dowód wpłaty
	KW - dowód wypłaty
	PA - paragon

LINIE DEKRETU
	FS - należność Wn na koncie odbiorcy, sprzedaż netto i VAT należny Ma
	FK - jak FS, kwoty ze znakiem korekty
	FZ - koszt netto i VAT naliczony Wn, zobowiązanie Ma na koncie dostawcy
	KP - kasa Wn, konto rozrachunkowe Ma
	KW - konto rozrachunkowe Wn, kasa Ma
	PA - kasa Wn, sprzedaż netto i VAT należny Ma)"},
    {"RERA", "Moduł sprzedaży RERA", R"(
MODUŁ SPRZEDAŻY RERA

SKRÓTY KLAWISZOWE
	F2 - nowy dokument sprzedaży
	F3 - wyszukanie towaru
	F4 - wybór klienta
	F5 - zmiana ilości
	F6 - rabat na pozycję
	F8 - usunięcie pozycji
	F10 - zakończenie i zapłata
	Esc - rezygnacja)"},
    {"IVX1", "Stawki VAT", R"(
STAWKI VAT

Lista stawek pokazuje wszystkie stawki znane programowi IVX. Zaznacz stawki, które mają być dostępne na dokumentach; stawki odznaczone nie są proponowane przy wystawianiu. Stawkę włącza się i wyłącza dwukrotnym kliknięciem albo spacją.)"},
    {"CENNIK1", "Dane dla programu RODUZA, transfer faktur i zamówień", R"(
DANE DLA PROGRAMU RODUZA, TRANSFER FAKTUR I ZAMÓWIEŃ

PRZYGOTOWANIE KATALOGU
Wybierz grupy towarów i ceny, które ma dostać klient, i utwórz plik katalogu dla programu cenników.

WYSYŁKA
Katalog wysyła się klientowi pocztą elektroniczną albo umieszcza na serwerze FTP w jego folderze.

WYMIANA DOKUMENTÓW
Przez serwer FTP:
- pobiera się zamówienia klienta,
- wysyła się potwierdzenia zamówień,
- wysyła się wystawione faktury.)"},
};

std::string toProgramText(const char* utf8) {
  std::string out;
  for (const char* p = utf8; *p; ++p) {
    if (*p == '\n') out += '\r';
    out += *p;
  }
  return cp1250::fromUtf8(out);
}

QPointer<HelpWindow>& current() {
  static QPointer<HelpWindow> w;
  return w;
}

}  // namespace

const std::vector<HelpTopic>& helpTopics() {
  static const std::vector<HelpTopic> topics = [] {
    std::vector<HelpTopic> t;
    for (const TopicSource& s : kTopics) t.push_back({s.code, cp1250::fromUtf8(s.title), toProgramText(s.text)});
    return t;
  }();
  return topics;
}

HelpContent helpFor(std::string_view code) {
  for (const HelpTopic& t : helpTopics())
    if (t.code == code) return {t.title, t.text};
  return {"", "Brak informacji na podany temat..."};
}

HelpWindow::HelpWindow(std::string_view code, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("pnx_help"));
  setWindowTitle(QStringLiteral("Informacje pomocnicze"));
  auto* layout = new QVBoxLayout(this);
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("lab_opis"));
  QFont f = title_->font();
  f.setBold(true);
  title_->setFont(f);
  text_ = new QPlainTextEdit;
  text_->setObjectName(QStringLiteral("pole_info"));
  auto* end = new QPushButton(QStringLiteral("Koniec"));
  layout->addWidget(title_);
  layout->addWidget(text_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(end);
  layout->addLayout(buttons);
  connect(end, &QPushButton::clicked, this, &HelpWindow::finish);
  resize(720, 520);

  const HelpContent c = helpFor(code);
  title_->setText(cp1250::toQString(c.title));
  QString body = cp1250::toQString(c.text);
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text_->setPlainText(body);
}

QString HelpWindow::title() const { return title_->text(); }
QString HelpWindow::text() const { return text_->toPlainText(); }

void HelpWindow::finish() { close(); }

void HelpWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    finish();
    return;
  }
  QWidget::keyPressEvent(event);
}

QPointer<HelpWindow> pnx_help(std::string_view code) {
  if (current()) current()->close();
  auto* w = new HelpWindow(code);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = w->frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    w->move(r.topLeft());
  }
  w->show();
  current() = w;
  return w;
}

QPointer<HelpWindow> openHelpWindow() { return current(); }

}  // namespace till::help
