#include "core/manual.h"

#include <fmt/format.h>

#include "core/records.h"
#include "platform/text.h"

namespace manual {

namespace {

// One chapter: its anchor, the two headings (the contents list repeats them
// unless `toc_*` says otherwise) and the two bodies as HTML fragments.
struct Section {
    // Written unescaped both as the link target in the contents and as the id of the section, so
    // "registro" gives href="#registro" and id="registro". It has to be unique in the page, also
    // against the id "logo" of the header, and free of quotes and spaces. A link from elsewhere to
    // a chapter depends on it, so it should outlive a change of title.
    std::string_view id;
    // Titles go into the page as they stand, without escaping: an ampersand or an angle bracket in
    // one has to be written as an HTML entity.
    std::string_view title_it;
    std::string_view title_en;
    // A complete HTML fragment that is placed inside a div, so each element opened in it must be
    // closed in it; a stray closing div would end the language block early and show text of the
    // wrong language. Literal angle brackets are written as entities, as in &lt;PJ4/K1ABC&gt;.
    std::string_view body_it;
    std::string_view body_en;
    // Affects the contents list only; the chapter keeps its title. Left empty, as the default
    // makes it for an entry that stops after the two bodies, the list takes the title. The two
    // languages are decided separately, so one may be shortened without the other.
    std::string_view toc_it = {};
    std::string_view toc_en = {};
};

// The order here is the order of the chapters and of their numbers in the contents. The strings
// are positional and all of one type: id, Italian title, English title, Italian body, English
// body. Two swapped languages would compile and show the wrong text. The delimiter in R"~( is
// needed because some texts contain a bracket followed by a quote, as in "pari (1°)", which would
// end a plain raw string. Figures such as ports and times stand in both bodies and have to be
// changed in both. English texts keep the Italian names of the controls, because those are what
// the window shows.
constexpr Section kSections[] = {
    {"intro", "Cos'è KOV-QUP", "What KOV-QUP is",
     R"~(<p>KOV-QUP è un programma di stazione per i modi digitali FT8 e FT4. Ascolta il ricevitore attraverso la scheda audio, mostra spettro e waterfall, fa decodificare ogni periodo dal decodificatore <code>jt9</code> di WSJT-X e presenta le stazioni ascoltate con paese, distanza e stato «già collegato».</p>
<p>Con un doppio clic si risponde a una stazione, oppure si chiama CQ: il programma prepara i sei messaggi standard, porta avanti il QSO da solo, trasmette nei propri periodi e comanda il PTT. Tiene un registro ADIF, lo inoltra ai programmi di log, lo carica su Cloudlog o Wavelog, segnala gli spot a PSK Reporter e parla il protocollo UDP di WSJT-X, così JTAlert, GridTracker e Log4OM lo vedono come una stazione WSJT-X.</p>
<p>Una banda simulata permette di esercitarsi senza radio.</p>)~",
     R"~(<p>KOV-QUP is a station program for the FT8 and FT4 digital modes. It listens to the receiver through the sound card, shows a spectrum and a waterfall, has WSJT-X's <code>jt9</code> decoder decode every period and lists the stations heard with country, distance and worked-before state.</p>
<p>A double click answers a station, or you call CQ: the program builds the six standard messages, runs the QSO by itself, transmits in its own periods and keys the PTT. It keeps an ADIF log, forwards it to logbook programs, uploads it to Cloudlog or Wavelog, reports spots to PSK Reporter and speaks the WSJT-X UDP protocol, so JTAlert, GridTracker and Log4OM see it as a WSJT-X station.</p>
<p>A simulated band lets you practise without a radio.</p>)~"},
    {"novita", "Novità di questa versione", "What's in this version",
     R"~(<p>La versione 0.1 è la prima: ricezione e trasmissione FT8 e FT4, sequenza automatica dei QSO, modi Fox e Hound e risposta doppia, controllo della radio con sette collegamenti diversi, registro ADIF con conferma ed esportazione, segni «già collegato» dal registro, da un file importato e da Cloudlog, protocollo UDP di WSJT-X, compatibilità con JTAlert e PSK Reporter.</p>)~",
     R"~(<p>Version 0.1 is the first: FT8 and FT4 receive and transmit, automatic QSO sequencing, Fox and Hound modes and double reply, rig control through seven different links, an ADIF log with confirmation and export, worked-before marks from the log, an imported file and Cloudlog, the WSJT-X UDP protocol, JTAlert compatibility and PSK Reporter.</p>)~"},
    {"install", "Installazione e requisiti", "Installation and requirements",
     R"~(<ul><li>Un'interfaccia audio tra il computer e la radio (ingresso dal ricevitore, uscita verso il trasmettitore).</li>
<li>Il decodificatore <code>jt9</code>, che fa parte di WSJT-X: KOV-QUP lo cerca da solo nelle cartelle di installazione usuali e nel PATH; altrimenti se ne indica il percorso in Impostazioni &gt; Audio.</li>
<li>Per il controllo della radio, facoltativo: Hamlib (<code>rigctld</code>), Ham Radio Deluxe, DX Lab Commander, FLRig oppure OmniRig.</li>
<li>L'orologio del computer preciso entro circa un secondo: FT8 e FT4 lavorano su periodi UTC fissi.</li></ul>)~",
     R"~(<ul><li>An audio interface between the computer and the radio (input from the receiver, output to the transmitter).</li>
<li>The <code>jt9</code> decoder, part of WSJT-X: KOV-QUP finds it by itself in the usual installation folders and on the PATH; otherwise give its path in Settings &gt; Audio.</li>
<li>For rig control, optional: Hamlib (<code>rigctld</code>), Ham Radio Deluxe, DX Lab Commander, FLRig or OmniRig.</li>
<li>The computer's clock right to within about a second: FT8 and FT4 work on fixed UTC periods.</li></ul>)~"},
    {"primo", "Primo avvio, passo per passo", "First start, step by step",
     R"~(<ol><li>Aprire Impostazioni &gt; Stazione e scrivere il proprio nominativo e il locatore.</li>
<li>In Impostazioni &gt; Audio scegliere la scheda di ingresso e quella di uscita e controllare che il decodificatore <code>jt9</code> sia stato trovato.</li>
<li>In Impostazioni &gt; Radio (CAT) scegliere il collegamento con la radio, il metodo PTT, e premere «Collega».</li>
<li>Scegliere banda e modo nell'intestazione: la radio si porta sulla frequenza FT8 o FT4 della banda.</li>
<li>Regolare il guadagno di ricezione finché il waterfall mostra i segnali, poi il livello di trasmissione con la radio su un carico fittizio o a bassa potenza.</li></ol>
<p>Le impostazioni si salvano da sole pochi secondi dopo ogni modifica.</p>)~",
     R"~(<ol><li>Open Settings &gt; Station and enter your call and locator.</li>
<li>In Settings &gt; Audio choose the input and output sound cards and check that the <code>jt9</code> decoder was found.</li>
<li>In Settings &gt; Radio (CAT) choose the link to the radio and the PTT method, then press "Collega" (connect).</li>
<li>Choose band and mode in the header: the radio tunes to the band's FT8 or FT4 frequency.</li>
<li>Set the receive gain until the waterfall shows the signals, then the transmit level with the radio into a dummy load or at low power.</li></ol>
<p>Settings save themselves a few seconds after every change.</p>)~"},
    {"finestra", "La finestra principale", "The main window",
     R"~(<p>In alto l'intestazione con la stazione, la banda, il modo, l'ora UTC, lo stato della radio e il pulsante del manuale; sotto, la striscia del periodo che mostra quanto manca alla fine del periodo in corso e di chi è il turno. Al centro spettro e waterfall, sotto le liste «Attività della banda», «Frequenza RX» e il registro. A destra il pannello laterale con il corrispondente, i sei messaggi, i comandi di trasmissione e quelli Fox/Hound. In fondo la barra di stato.</p>)~",
     R"~(<p>At the top the header with station, band, mode, UTC time, rig state and the manual button; below it the period strip showing how much of the current period is left and whose turn it is. In the middle spectrum and waterfall, below them the band activity, RX frequency and log lists. On the right the side panel with the partner, the six messages, the transmit controls and the Fox/Hound controls. At the bottom the status bar.</p>)~"},
    {"waterfall", "Spettro e waterfall", "Spectrum and waterfall",
     R"~(<p>Il waterfall mostra da 0 a 3000 Hz di audio, una riga nuova più volte al secondo; i nominativi decodificati vi restano scritti per due minuti. Un clic sceglie la frequenza di ricezione; la frequenza di trasmissione segue solo quando «Tieni ferma la frequenza TX» è spento. Le tavolozze Soft, Classico, Ghiaccio e Grigio, la luminosità e il contrasto cambiano solo l'aspetto.</p>)~",
     R"~(<p>The waterfall shows 0 to 3000 Hz of audio, a new row several times a second; decoded calls stay written on it for two minutes. A click chooses the receive frequency; the transmit frequency follows only while "Tieni ferma la frequenza TX" (hold TX frequency) is off. The Soft, Classico, Ghiaccio and Grigio palettes, brightness and contrast change the look only.</p>)~"},
    {"lista", "Attività della banda e Frequenza RX", "Band activity and RX frequency",
     R"~(<p>«Attività della banda» elenca tutte le decodifiche, periodo per periodo, con ora, SNR, scarto di tempo, frequenza audio, messaggio, paese e distanza; i colori dicono chi chiama CQ, chi chiama voi e chi è già collegato. «Solo CQ» lascia solo le chiamate CQ, «Nascondi B4» toglie le stazioni già collegate su questa banda. «Frequenza RX» mostra i messaggi vicini alla propria frequenza di ricezione e le proprie trasmissioni. Un doppio clic su una riga risponde alla stazione.</p>)~",
     R"~(<p>Band activity lists every decode, period by period, with time, SNR, time offset, audio frequency, message, country and distance; colours tell who calls CQ, who calls you and who was worked before. "Solo CQ" keeps only CQ calls, "Nascondi B4" hides stations already worked on this band. RX frequency shows the messages near your receive frequency and your own transmissions. A double click on a row answers the station.</p>)~"},
    {"audio", "Schede audio e livelli", "Sound cards and levels",
     R"~(<p>L'ingresso viene portato a 12000 campioni al secondo qualunque sia la frequenza della scheda. Il guadagno RX va da −30 a +30 dB, il livello TX da −40 a 0 dB: conviene tenerlo abbastanza basso da non far intervenire l'ALC della radio. Se la scheda non si apre compare «Scheda audio non disponibile» con il motivo; la trasmissione si ferma se l'uscita non è utilizzabile.</p>)~",
     R"~(<p>The input is brought to 12000 samples per second whatever the card's rate. RX gain runs from −30 to +30 dB, TX level from −40 to 0 dB: keep it low enough that the radio's ALC stays idle. When a card cannot be opened, "Scheda audio non disponibile" says why; transmission stops when the output cannot be used.</p>)~"},
    {"decodifica", "La decodifica", "Decoding",
     R"~(<p>Alla fine di ogni periodo l'audio registrato va a <code>jt9</code>: in FT8 a 11,8 s e di nuovo a 13,3 s dall'inizio del periodo, in FT4 a 5,7 s. La profondità (1, 2 o 3) scambia tempo di calcolo con segnali più deboli; dalla profondità 2, se il decodificatore lo permette, si usano più processori. Durante i propri periodi di trasmissione non si decodifica.</p>)~",
     R"~(<p>At the end of every period the recorded audio goes to <code>jt9</code>: in FT8 at 11.8 s and again at 13.3 s into the period, in FT4 at 5.7 s. The depth (1, 2 or 3) trades computing time for weaker signals; from depth 2, when the decoder allows it, several processor cores are used. Nothing is decoded during your own transmit periods.</p>)~"},
    {"cat", "Radio (CAT)", "Radio control (CAT)",
     R"~(<p>Sette collegamenti: Hamlib con un <code>rigctld</code> avviato da KOV-QUP, Hamlib verso un <code>rigctld</code> già in funzione, Ham Radio Deluxe, DX Lab Commander, FLRig, OmniRig Rig 1 e Rig 2. Il programma legge frequenza e modo, cambia banda, imposta USB o USB-dati e comanda il PTT via CAT, con le linee DTR o RTS di una porta seriale, oppure lascia fare al VOX. Lo split («Radio» o «Fake It») tiene il segnale trasmesso tra 1500 e 2000 Hz di audio spostando la frequenza della radio.</p>
<p>Le impostazioni del collegamento valgono dal prossimo «Collega».</p>)~",
     R"~(<p>Seven links: Hamlib with a <code>rigctld</code> started by KOV-QUP, Hamlib to a <code>rigctld</code> already running, Ham Radio Deluxe, DX Lab Commander, FLRig, OmniRig Rig 1 and Rig 2. The program reads frequency and mode, changes band, sets USB or USB data and keys PTT by CAT, by the DTR or RTS line of a serial port, or leaves it to VOX. Split ("Radio" or "Fake It") keeps the transmitted signal between 1500 and 2000 Hz of audio by moving the radio's frequency.</p>
<p>Link settings take effect at the next "Collega" (connect).</p>)~"},
    {"qso", "Fare un QSO", "Making a QSO",
     R"~(<ol><li>Doppio clic su una stazione che chiama CQ: il corrispondente, i messaggi e il turno di trasmissione si impostano da soli e «Abilita TX» si accende.</li>
<li>Con «Sequenza automatica» il programma passa da un messaggio al successivo secondo le risposte: locatore, rapporto, R+rapporto, RR73, 73.</li>
<li>A fine QSO la finestra «Registra QSO» propone i dati da confermare; senza conferma richiesta il QSO entra subito nel registro.</li></ol>
<p>Per chiamare CQ si sceglie il messaggio 6 e si accende «Abilita TX»; il turno «pari (1°)» o «dispari (2°)» decide in quali periodi si trasmette.</p>)~",
     R"~(<ol><li>Double-click a station calling CQ: partner, messages and transmit turn are set for you and "Abilita TX" (enable TX) switches on.</li>
<li>With "Sequenza automatica" (auto sequence) the program moves from one message to the next as the answers come: locator, report, R+report, RR73, 73.</li>
<li>At the end the "Registra QSO" window offers the details for confirmation; when no confirmation is asked for, the QSO goes into the log at once.</li></ol>
<p>To call CQ choose message 6 and switch on "Abilita TX"; the turn "pari (1°)" (even) or "dispari (2°)" (odd) decides in which periods you transmit.</p>)~"},
    {"speciali", "Nominativi speciali e partenza in ritardo", "Special callsigns and late start",
     R"~(<p>Un nominativo composto come PJ4/K1ABC non entra nei messaggi standard: quando uno solo dei due nominativi è speciale viene scritto tra parentesi angolari (&lt;PJ4/K1ABC&gt;) e trasmesso come hash; il CQ di un nominativo speciale non porta il locatore. Se si abilita la trasmissione a periodo iniziato, il messaggio parte comunque fino a 6 s (FT8) o 2 s (FT4) dall'inizio del periodo.</p>)~",
     R"~(<p>A compound call such as PJ4/K1ABC does not fit the standard messages: when only one of the two calls is special it is written between angle brackets (&lt;PJ4/K1ABC&gt;) and sent as a hash; the CQ of a special call carries no locator. When transmission is enabled after a period began, the message still starts up to 6 s (FT8) or 2 s (FT4) into the period.</p>)~"},
    {"fh", "Risposta doppia, Fox e Hound", "Double reply, Fox and Hound",
     R"~(<p>Con «Risposta doppia» chi chiama durante un QSO entra in coda e riceve risposta in un secondo segnale. In modo Fox (DXpedition) la stazione lavora la coda con fino a cinque segnali contemporanei e registra da sola i QSO finiti, con il commento «Fox». In modo Hound si chiama una Fox e si segue la sua sequenza.</p>)~",
     R"~(<p>With "Risposta doppia" (double reply) stations calling during a QSO join a queue and are answered on a second signal. In Fox (DXpedition) mode the station works the queue with up to five signals at once and logs finished QSOs by itself, with the comment "Fox". In Hound mode you call a Fox and follow its sequence.</p>)~"},
    {"registro", "Il registro dei QSO", "The QSO log",
     R"~(<p>Il registro è il file ADIF «kov-qup-log.adi» accanto a settings.ini, un record per riga. Un QSO con la stessa stazione, sulla stessa banda e nello stesso modo entro 15 minuti aggiorna quello già registrato invece di crearne uno nuovo. Ogni nuovo QSO viene aggiunto in fondo al file, intero o per niente; le modifiche ai QSO già registrati riscrivono il file attraverso un file temporaneo, e solo dopo aver controllato che nessun altro programma l'abbia cambiato. Un registro che non si riesce a leggere, o reso di sola lettura, non viene mai riscritto: il programma lo dice in rosso sopra le liste e i nuovi QSO restano in memoria e nel file delle bozze finché il registro non torna scrivibile. Un solo KOV-QUP alla volta usa la stessa cartella.</p>)~",
     R"~(<p>The log is the ADIF file "kov-qup-log.adi" beside settings.ini, one record per line. A QSO with the same station, on the same band and in the same mode within 15 minutes updates the one already logged instead of adding another. Each new QSO is appended to the file, whole or not at all; changes to QSOs already logged rewrite the file through a temporary file, and only after checking that no other program changed it. A log that cannot be read, or that was made read-only, is never rewritten: the program says so in red above the lists, and new QSOs stay in memory and in the drafts file until the log can be written again. Only one KOV-QUP at a time uses the same folder.</p>)~"},
    {"b4", "Già collegati (B4)", "Worked before (B4)",
     R"~(<p>Il segno «già collegato» viene dal proprio registro, da un file ADIF esportato da un altro programma di log (Impostazioni &gt; Registro; viene riletto quando cambia) e, se attivo, da Cloudlog, interrogato per ogni nominativo nuovo con al massimo tre domande alla volta. Vale la risposta migliore: questa banda, un'altra banda, nuovo.</p>)~",
     R"~(<p>The worked-before mark comes from your own log, from an ADIF file exported by another logbook program (Settings &gt; Log; it is re-read when it changes) and, when enabled, from Cloudlog, asked about each new call with at most three questions at a time. The best answer counts: this band, another band, new.</p>)~"},
    {"cloudlog", "Cloudlog e Wavelog", "Cloudlog and Wavelog",
     R"~(<p>In Impostazioni &gt; Cloudlog si scrivono l'indirizzo del server e la chiave API, poi «Carica profili» e si sceglie il profilo della stazione. Con il caricamento automatico ogni QSO registrato parte subito; quelli non ancora caricati si possono inviare in seguito. Se il server risponde che il nominativo non corrisponde, il profilo scelto non è quello giusto. La chiave API non compare mai nei messaggi.</p>)~",
     R"~(<p>In Settings &gt; Cloudlog enter the server address and the API key, then press "Carica profili" (load profiles) and choose the station profile. With automatic upload every logged QSO is sent at once; those not yet uploaded can be sent later. When the server answers that the callsign does not match, the chosen profile is the wrong one. The API key never appears in a message.</p>)~",
     "Cloudlog / Wavelog", "Cloudlog / Wavelog"},
    {"udp", "Rete UDP: JTAlert, GridTracker, Log4OM", "UDP network: JTAlert, GridTracker, Log4OM",
     R"~(<p>KOV-QUP invia i messaggi UDP di WSJT-X (predefinito 127.0.0.1, porta 2237, anche multicast 224.0.0.1 o 239.255.0.0) e, se permesso, accetta le richieste dei client: risposta, cancellazione, evidenziazione dei nominativi. Con la compatibilità JTAlert il programma scrive la configurazione «WSJT-X - KOV-QUP» e tiene attivo un processo compagno, così JTAlert lo trova come un'istanza di WSJT-X. Ogni QSO registrato può anche essere inoltrato come record ADIF a un programma di log (HRD Logbook sulla porta 2333, Log4OM sulla 2234).</p>)~",
     R"~(<p>KOV-QUP sends the WSJT-X UDP messages (default 127.0.0.1, port 2237, multicast 224.0.0.1 or 239.255.0.0 too) and, when allowed, takes the clients' requests: reply, clear, highlighted calls. With JTAlert compatibility the program writes the configuration "WSJT-X - KOV-QUP" and keeps a companion process running, so JTAlert finds it as a WSJT-X instance. Each logged QSO can also be forwarded as an ADIF record to a logbook program (HRD Logbook on port 2333, Log4OM on 2234).</p>)~"},
    {"psk", "PSK Reporter", "PSK Reporter",
     R"~(<p>Con la segnalazione attiva, le stazioni decodificate dalla scheda audio vengono inviate a PSK Reporter a gruppi, circa ogni cinque minuti, con il proprio nominativo, il locatore e la descrizione dell'antenna. La mappa del servizio si apre dalle impostazioni.</p>)~",
     R"~(<p>With reporting on, the stations decoded from the sound card are sent to PSK Reporter in batches, about every five minutes, with your call, locator and antenna description. The service's map opens from the settings.</p>)~"},
    {"export", "Esportare verso HRD, Log4OM, ADIF", "Export to HRD, Log4OM, ADIF",
     R"~(<p>Impostazioni &gt; Registro esporta l'intero registro in un file ADIF scelto con la finestra di salvataggio (il nome proposto è «kov-qup-log-» seguito dalla data). Il file si importa in HRD Logbook, Log4OM e in ogni programma che legge ADIF; per avere i QSO subito, usare l'inoltro UDP.</p>)~",
     R"~(<p>Settings &gt; Log exports the whole log to an ADIF file chosen in the save dialog (the name offered is "kov-qup-log-" followed by the date). HRD Logbook, Log4OM and every program that reads ADIF import it; to have each QSO at once, use the UDP forwarding.</p>)~"},
    {"impostazioni", "Tutte le impostazioni", "All settings at a glance",
     R"~(<table><tr><th>Scheda</th><th>Contenuto</th></tr>
<tr><td>Stazione</td><td>nominativo, locatore, potenza, conferma dei QSO, tavolozza</td></tr>
<tr><td>Audio</td><td>schede di ingresso e uscita, livelli, decodificatore e profondità</td></tr>
<tr><td>Radio (CAT)</td><td>collegamento, modello, porta, PTT, split, controllo del modo</td></tr>
<tr><td>Rete UDP</td><td>protocollo WSJT-X, JTAlert, PSK Reporter</td></tr>
<tr><td>Cloudlog</td><td>indirizzo, chiave API, profilo, caricamento automatico</td></tr>
<tr><td>Registro</td><td>inoltro ADIF, esportazione, file e ricerche «già collegato»</td></tr></table>)~",
     R"~(<table><tr><th>Tab</th><th>Holds</th></tr>
<tr><td>Stazione (station)</td><td>call, locator, power, QSO confirmation, palette</td></tr>
<tr><td>Audio</td><td>input and output cards, levels, decoder and depth</td></tr>
<tr><td>Radio (CAT)</td><td>link, model, port, PTT, split, mode control</td></tr>
<tr><td>Rete UDP (UDP network)</td><td>WSJT-X protocol, JTAlert, PSK Reporter</td></tr>
<tr><td>Cloudlog</td><td>address, API key, profile, automatic upload</td></tr>
<tr><td>Registro (log)</td><td>ADIF forwarding, export, worked-before file and lookups</td></tr></table>)~"},
    {"file", "Dove sono i file", "Where the files are",
     R"~(<ul><li>settings.ini, il registro «kov-qup-log.adi», questo manuale e la cartella «jtalert»: in KOV-QUP sotto %APPDATA% (Windows) o in ~/.config/KOV-QUP (Linux). Il file delle impostazioni e la sua cartella sono privati: contengono la chiave API.</li>
<li>Accanto al registro: «kov-qup-drafts.adi», i QSO in attesa in «Registra QSO» (ritornano al prossimo avvio), e «kov-qup-marks.adi», gli invii a Cloudlog e le correzioni per un registro scritto da un altro programma, che KOV-QUP non riscrive.</li>
<li>La configurazione per JTAlert: «WSJT-X - KOV-QUP» sotto la cartella dei dati locali.</li>
<li>I file audio di ogni decodifica: «kov-qup-decode» nella cartella temporanea, cancellati subito dopo.</li></ul>)~",
     R"~(<ul><li>settings.ini, the log "kov-qup-log.adi", this manual and the "jtalert" folder: in KOV-QUP under %APPDATA% (Windows) or in ~/.config/KOV-QUP (Linux). The settings file and its folder are private: they hold the API key.</li>
<li>Beside the log: "kov-qup-drafts.adi", the QSOs waiting in "Registra QSO" (they come back at the next start), and "kov-qup-marks.adi", the Cloudlog uploads and corrections for a log written by another program, which KOV-QUP does not rewrite.</li>
<li>The configuration for JTAlert: "WSJT-X - KOV-QUP" under the local data folder.</li>
<li>The audio files of each decode: "kov-qup-decode" in the temporary folder, deleted right after.</li></ul>)~"},
    {"problemi", "Problemi frequenti", "Troubleshooting",
     R"~(<ul><li>Nessuna decodifica: controllare che <code>jt9</code> sia stato trovato, che il waterfall mostri segnali e che l'orologio del computer sia giusto.</li>
<li>La radio non risponde: controllare porta, velocità e modello, oppure che il programma di controllo sia avviato; il testo di stato in Impostazioni &gt; Radio dice il motivo.</li>
<li>JTAlert non vede KOV-QUP: UDP e compatibilità JTAlert devono essere attivi; lo stato compare in Impostazioni &gt; Rete UDP.</li>
<li>Cloudlog rifiuta i QSO: ricaricare i profili e scegliere quello della propria stazione.</li></ul>)~",
     R"~(<ul><li>No decodes: check that <code>jt9</code> was found, that the waterfall shows signals and that the computer's clock is right.</li>
<li>The radio does not answer: check port, speed and model, or that the control program is running; the status text in Settings &gt; Radio says why.</li>
<li>JTAlert does not see KOV-QUP: UDP and JTAlert compatibility must be on; the status shows in Settings &gt; UDP network.</li>
<li>Cloudlog refuses QSOs: load the profiles again and choose your own station's.</li></ul>)~"},
    {"limiti", "Limiti attuali e crediti", "Current limits and credits",
     R"~(<p>KOV-QUP non ha un decodificatore proprio: usa <code>jt9</code> di WSJT-X, che va installato a parte. La compatibilità JTAlert serve solo su Windows. Grazie agli autori di WSJT-X, di Hamlib e dei programmi con cui KOV-QUP dialoga.</p>)~",
     R"~(<p>KOV-QUP has no decoder of its own: it uses WSJT-X's <code>jt9</code>, installed separately. JTAlert compatibility matters on Windows only. Thanks to the authors of WSJT-X, of Hamlib and of the programs KOV-QUP talks to.</p>)~"},
};

// Two digits a channel, padded with zero, since CSS reads colours by position: red 10, green 200,
// blue 0 becomes "#0ac800", where unpadded digits would give "#ac80", a different colour. Only the
// three colour channels are written; transparency is not passed on.
std::string hex(Rgba c) { return fmt::format("#{:02x}{:02x}{:02x}", c.r, c.g, c.b); }

// Made in two steps because only the first needs values. The theme's colours become CSS variables
// through fmt, where a literal brace has to be doubled; the long fixed rules are appended as they
// are, so their braces stay single and they refer to the colours by var(). A new colour needs a
// variable in the first step before a rule can use it.
std::string style() {
    // Eleven placeholders and eleven colours, matched by position alone: exchanging two arguments
    // compiles and simply swaps the colours. The doubled braces come out single, so the text
    // starts with ":root{--bg:#" and ends with one closing brace.
    std::string css = fmt::format(
        ":root{{--bg:{};--card:{};--card2:{};--border:{};--text:{};--muted:{};--accent:{};--green:{};"
        "--red:{};--amber:{};--violet:{}}}\n",
        hex(theme::BG), hex(theme::CARD), hex(theme::CARD2), hex(theme::BORDER), hex(theme::TEXT),
        hex(theme::MUTED), hex(theme::ACCENT), hex(theme::GREEN), hex(theme::RED), hex(theme::AMBER),
        hex(theme::VIOLET));
    // The second rule does the language switch: with "lang-it" on the body the elements of class
    // "en" disappear, with "lang-en" those of class "it". A body with neither class would show
    // both languages one after the other, so page sets one from the start. The print rules hide
    // the language buttons and put white behind the text. This literal has no delimiter of its
    // own, so a closing bracket directly followed by a double quote must not occur in it.
    css += R"(body{margin:0;background:var(--bg);color:var(--text);font:15px/1.55 "DejaVu Sans",system-ui,sans-serif}
body.lang-it .en,body.lang-en .it{display:none}
header{display:flex;align-items:center;gap:18px;padding:18px 28px;background:var(--card);border-bottom:1px solid var(--border)}
.logo{width:64px;height:64px;flex:none}
header h1{margin:0;font-size:26px}
.subtitle,.version{margin:2px 0;color:var(--muted)}
.langs{margin-left:auto;display:flex;gap:8px}
.langs button{background:var(--card2);color:var(--text);border:1px solid var(--border);border-radius:8px;padding:6px 14px;cursor:pointer}
.langs button.active{border-color:var(--accent);color:var(--accent)}
main,.toc{max-width:920px;margin:0 auto;padding:0 28px}
.toc{margin-top:22px;background:var(--card);border:1px solid var(--border);border-radius:12px;padding:14px 28px}
.toc .title{font-weight:bold;color:var(--violet)}
a{color:var(--accent)}
section{margin:26px 0;padding:6px 22px;background:var(--card);border:1px solid var(--border);border-radius:12px}
h2{color:var(--accent);font-size:20px}
code{background:var(--card2);padding:1px 5px;border-radius:4px}
table{border-collapse:collapse;width:100%}
th,td{border:1px solid var(--border);padding:5px 9px;text-align:left}
th{background:var(--card2);color:var(--green)}
footer{text-align:center;color:var(--muted);padding:22px;border-top:1px solid var(--border);margin-top:30px}
@media print{.langs{display:none}body{background:#fff;color:#000}section,.toc,header{background:#fff}}
)";
    return css;
}

// The language shown: "lang=" in the address, else the stored choice, else
// the browser's language. Local storage may be refused for file:// pages.
constexpr std::string_view kScript = R"(<script>
(function () {
  var KEY = "kov-qup-lang";
  var TITLES = {it: "KOV-QUP \u2014 Manuale d'uso", en: "KOV-QUP \u2014 User manual"};
  function stored() { try { return window.localStorage.getItem(KEY); } catch (e) { return null; } }
  function pick() {
    var m = /[?&]lang=(it|en)(?:&|$)/.exec(window.location.search || "");
    if (m) return m[1];
    var s = stored();
    if (s === "it" || s === "en") return s;
    var nav = (window.navigator.language || "").toLowerCase();
    return nav.indexOf("it") === 0 ? "it" : "en";
  }
  function show(lang) {
    document.body.className = "lang-" + lang;
    document.documentElement.lang = lang;
    document.title = TITLES[lang];
    var buttons = document.querySelectorAll("button[data-lang]");
    for (var i = 0; i < buttons.length; i++)
      buttons[i].className = buttons[i].getAttribute("data-lang") === lang ? "active" : "";
    try { window.localStorage.setItem(KEY, lang); } catch (e) {}
  }
  var all = document.querySelectorAll("button[data-lang]");
  for (var i = 0; i < all.length; i++)
    all[i].addEventListener("click", function () { show(this.getAttribute("data-lang")); });
  show(pick());
})();
</script>
)";

// Takes the bytes of a PNG image, not a path. The header also holds the language buttons, and
// those are more than decoration: the script finds them by their data-lang attribute, whose value
// must be "it" or "en", because it is used both for the body's class and to look up the window
// title.
void append_header(std::string& out, std::string_view logo_png) {
    out += "<header>\n";
    // Without an image an empty box with the same class and id stands in its place, so the 64 by
    // 64 pixel space stays and the headings do not shift. The role and the label let a screen
    // reader announce it as the image would be.
    if (logo_png.empty()) {
        out += R"(<div class="logo" id="logo" role="img" aria-label="KOV-QUP"></div>)";
    } else {
        // The image is embedded as a data address, so the page can be copied or opened alone. The
        // media type is fixed, which is why the bytes have to be PNG.
        out += R"(<img class="logo" id="logo" alt="KOV-QUP" src="data:image/png;base64,)";
        // Base64 turns every 3 bytes into 4 characters, so a logo of 30000 bytes adds 40000 to the
        // page. Its alphabet has no quotes or angle brackets, so the text can stand in the
        // attribute without escaping.
        out += text::base64(logo_png);
        out += R"(">)";
    }
    // Each text is written twice, once for each language class, and the style shows one of them.
    // The version number is plain text here, in the footer made by page and in the chapter
    // "novita", in both languages each time, so a new version means changing all of them together.
    // Neither button is marked active here; the script does that once it has picked the language.
    out += R"(
<div>
<h1>KOV-QUP</h1>
<p class="subtitle"><span class="it">Stazione digitale FT8 e FT4</span><span class="en">FT8 and FT4 digital station</span></p>
<p class="version"><span class="it">Versione 0.1 · manuale d'uso</span><span class="en">Version 0.1 · user manual</span></p>
</div>
<nav class="langs"><button type="button" data-lang="it">Italiano</button><button type="button" data-lang="en">English</button></nav>
</header>
)";
}

// Writes one link for each chapter, with both languages inside the same link, so that one list
// serves both. The numbers come from the ordered list itself and follow the table: adding or
// moving a chapter needs no change here.
void append_contents(std::string& out) {
    out += "<nav class=\"toc\">\n<p class=\"title\"><span class=\"it\">Indice</span><span class=\"en\">Contents</span></p>\n<ol>\n";
    for (const auto& s : kSections) {
        // For the entry "cloudlog" the link reads "Cloudlog / Wavelog" while its heading stays
        // "Cloudlog e Wavelog"; for "psk", which has no short form, the title is used. The table's
        // texts are arguments and not part of the format string, so braces in them would be copied
        // as they are.
        out += fmt::format("<li><a href=\"#{}\"><span class=\"it\">{}</span><span class=\"en\">{}</span></a></li>\n", s.id,
                           s.toc_it.empty() ? s.title_it : s.toc_it, s.toc_en.empty() ? s.title_en : s.toc_en);
    }
    out += "</ol>\n</nav>\n";
}

// Writes each chapter as one section with two blocks, Italian then English. The id sits on the
// section and not on a block, because a browser cannot scroll to an element hidden by
// display:none: placed on the Italian block, the links of the contents would stop working in
// English.
void append_sections(std::string& out) {
    out += "<main>\n";
    for (const auto& s : kSections) {
        // Opens the section and writes the Italian block complete with its closing div. The
        // section itself is left open for the English block, so this call and the next belong
        // together and nothing may leave the loop between them.
        out += fmt::format("<section id=\"{}\">\n<div class=\"it\">\n<h2>{}</h2>\n{}\n</div>\n", s.id, s.title_it, s.body_it);
        // The bodies are inserted as HTML, not as text, which is what lets them bring their own
        // lists and tables.
        out += fmt::format("<div class=\"en\">\n<h2>{}</h2>\n{}\n</div>\n</section>\n", s.title_en, s.body_en);
    }
    out += "</main>\n";
}

}  // namespace

// Returns the whole document as UTF-8 text and writes no file itself. The result depends only on
// the logo and the theme's colours, so the same input gives the same text, and a caller can
// compare two pages to see whether anything changed.
std::string page(std::string_view logo_png) {
    std::string out;
    // Room for 49152 bytes in one step, to save repeated growing while the pieces are added. It is
    // no limit: with a large logo the string simply grows further.
    out.reserve(48 * 1024);
    // The charset has to come before the title, which already contains a character outside ASCII,
    // and browsers look for it only in the first 1024 bytes. Without it a page opened from disk
    // might be read in another encoding and the accented letters would be garbled. The language
    // and the title given here are the Italian ones, and the script replaces them when it shows
    // English.
    out += "<!DOCTYPE html>\n<html lang=\"it\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>KOV-QUP — Manuale d'uso</title>\n<style>\n";
    // Placed in the head so that the rules are known before the body is drawn; otherwise both
    // languages could flash up for a moment.
    out += style();
    // The starting class makes the page readable in Italian even where scripts are switched off;
    // the buttons then do nothing, but the two languages do not appear mixed.
    out += "</style>\n</head>\n<body class=\"lang-it\">\n";
    append_header(out, logo_png);
    append_contents(out);
    append_sections(out);
    out += "<footer><span class=\"it\">KOV-QUP 0.1 — manuale d'uso</span>"
           "<span class=\"en\">KOV-QUP 0.1 — user manual</span></footer>\n";
    // Has to follow the header: the script runs as soon as it is read and looks for the language
    // buttons at once, so placed before them it would find none and a click would have no effect.
    // The text brings its own script tags and is appended without fmt, so its braces need no
    // doubling.
    out += kScript;
    out += "</body>\n</html>\n";
    return out;
}

std::string file_url(const std::filesystem::path& file) {
    // u8string gives UTF-8 whatever encoding the system uses for paths, which is what browsers
    // expect behind the percent signs. Its characters are of type char8_t, so they are copied one
    // by one into an ordinary string.
    const std::u8string u8 = file.u8string();
    std::string p(u8.begin(), u8.end());
#ifdef _WIN32
    // Done on Windows only. Elsewhere a backslash is an ordinary character of a file name and must
    // survive, so it reaches the loop below and becomes %5C.
    for (char& c : p)
        if (c == '\\') c = '/';
#endif
    std::size_t lead = p.find_first_not_of('/');
    p.erase(0, lead == std::string::npos ? p.size() : lead);
    std::string out = "file:///";
    // Goes byte by byte, so a letter outside ASCII becomes several groups: "è" is the bytes C3 A8
    // and comes out as "%C3%A8". The type has to be unsigned; as a signed char those bytes would
    // be negative and would be printed with a minus sign instead of as two digits.
    for (unsigned char c : p) {
        // The characters an address may carry unescaped, plus the slash that separates folders.
        // Everything else is encoded, above all "#" and "?", at which a browser would end the
        // path, and "%" itself, so that "50%.html" becomes "50%25.html" and is decoded back to the
        // same name. The ranges are spelled out so that the result does not depend on the locale,
        // as isalnum would.
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~' || c == '/';
#ifdef _WIN32
        keep = keep || c == ':';
#endif
        if (keep) out += static_cast<char>(c);
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

}  // namespace manual
