// Program entry. The station's window is not built yet: for now the program
// says so and ends.
#include <cstdio>

int main() {
    std::puts("KOV-QUP 0.1.0 — stazione digitale FT8/FT4");
    std::puts("La finestra della stazione non è ancora disponibile: per ora ci sono il motore");
    std::puts("digitale, il controllo della radio, i servizi di rete e il nucleo della stazione");
    std::puts("senza finestra, provati da scripts/test.");
    return 0;
}
