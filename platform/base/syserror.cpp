#include "platform/base/syserror.h"

#include <cerrno>

namespace till {

std::string systemErrorText(int e) {
  switch (e) {
    case ENOENT: return "nie ma takiego pliku ani folderu";
    case EACCES:
    case EPERM: return "brak uprawnień";
    case ENOSPC: return "brak miejsca na dysku";
#ifdef EDQUOT
    case EDQUOT: return "przekroczony przydział miejsca na dysku";
#endif
    case EROFS: return "dysk jest tylko do odczytu";
    case EIO: return "błąd wejścia-wyjścia";
    case EISDIR: return "to jest folder, nie plik";
    case ENOTDIR: return "część ścieżki nie jest folderem";
    case ENAMETOOLONG: return "za długa nazwa pliku";
    case EMFILE:
    case ENFILE: return "za dużo otwartych plików";
    case EBUSY: return "plik jest zajęty";
    case EEXIST: return "plik już istnieje";
    case EXDEV: return "plik leży na innym dysku";
    case ENOMEM: return "brak pamięci";
    case ECONNREFUSED: return "połączenie odrzucone";
    case ETIMEDOUT: return "przekroczony czas oczekiwania";
    case EHOSTUNREACH:
    case ENETUNREACH: return "brak połączenia z komputerem";
    default: return "błąd systemu nr " + std::to_string(e);
  }
}

}  // namespace till
