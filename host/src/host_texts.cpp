/*
 * Supplies the client's interface texts in Portuguese, Spanish and English, chosen at run time by
 * a language number. A constant table holds one row for each HostText value; hostText() uses the
 * value as the row's index and the number to pick the column. A compile-time check stops the build
 * when a row lacks a language. Texts come back with their %1 and %2 markers still in place, for
 * the caller to fill with QString::arg(). languageName() follows the same numbering, so the name
 * shown agrees with the texts.
 */
#include "host_texts.h"

#include <array>

namespace {

// One row of the table: the same text in three languages. The pointers refer to string literals,
// which live as long as the program, so there is nothing to free. A member left out of a row's
// braces becomes null, which complete() relies on to find a missing translation.
struct Texts {
    // The order matters, as rows are filled by position: Portuguese, Spanish, English. A new
    // language needs a member here, a value in every row, a test in complete() and a case in both
    // hostText() and languageName().
    const char *pt, *es, *en;
};

// Rows stand in the order of the HostText enumerators, since hostText() looks them up by position:
// a new text goes at the same place in both, before Count. Too many rows do not compile, and too
// few leave null rows at the end for complete() to find. Two swapped rows still compile and show
// each other's text. Keep the same %1 and %2 in all three languages, because callers fill them
// without regard to the language. The hint and the lost-connection text quote menu captions, so
// change them together with the menu's rows.
constexpr std::array<Texts, std::size_t(HostText::Count)> table = {{
    {"&Arquivo", "&Archivo", "&File"},
    {"&Reenviar sessão ao módulo", "&Reenviar sesión al módulo",
     "&Resend the session to the module"},
    {"&Sair", "&Salir", "E&xit"},
    {"&Compras", "&Compras", "&Purchasing"},
    {"&Alçada Compra Diária", "&Autorización de Compra Diaria", "&Daily Purchase Authority"},
    {"Alçada Compra Diária (janela &livre)", "Autorización de Compra Diaria (ventana &libre)",
     "Daily Purchase Authority (&free-standing window)"},
    {"Vexal ERP — Frigorífico", "Vexal ERP — Frigorífico", "Vexal ERP — Meat-Packing Plant"},
    {"Abra <b>Compras › Alçada Compra Diária</b> para planejar o caixa de compra de gado do dia.",
     "Abra <b>Compras › Autorización de Compra Diaria</b> para planificar la caja de compra de "
     "ganado del día.",
     "Open <b>Purchasing › Daily Purchase Authority</b> to plan the day's cash for buying cattle."},
    {"Banco de dados", "Base de datos", "Database"},
    {"Usuário", "Usuario", "User"},
    {"Empresa", "Empresa", "Company"},
    {"Idioma", "Idioma", "Language"},
    {"Módulo", "Módulo", "Module"},
    {"carregado", "cargado", "loaded"},
    {"não carregado", "no cargado", "not loaded"},
    {"%1 em %2", "%1 en %2", "%1 on %2"},
    {"Não foi possível entregar a sessão ao módulo.",
     "No fue posible entregar la sesión al módulo.",
     "The session could not be handed to the module."},
    {"Não foi possível abrir a Alçada Compra Diária.",
     "No fue posible abrir la Autorización de Compra Diaria.",
     "The Daily Purchase Authority could not be opened."},
    {"O Vexal ERP não pôde ser iniciado.", "Vexal ERP no pudo iniciarse.",
     "Vexal ERP could not start."},
    {"Detalhes técnicos", "Detalles técnicos", "Technical details"},
    {"A configuração %1 está vazia: defina-a no ambiente antes de iniciar o cliente.",
     "La configuración %1 está vacía: defínala en el entorno antes de iniciar el cliente.",
     "The setting %1 is empty: set it in the environment before starting the client."},
    {"O arquivo de banco de dados %1 não existe.", "El archivo de base de datos %1 no existe.",
     "The database file %1 does not exist."},
    {"O gerador da fábrica de demonstração %1 não foi encontrado: compile-o primeiro.",
     "No se encontró el generador de la planta de demostración %1: compílelo primero.",
     "The demo generator %1 is missing: build it first."},
    {"O gerador da fábrica de demonstração não conseguiu criar %1.",
     "El generador de la planta de demostración no pudo crear %1.",
     "The demo generator could not create %1."},
    {"%1 precisa de um valor", "%1 necesita un valor", "%1 needs a value"},
    {"--language deve ser 1 (português), 2 (espanhol) ou 3 (inglês), não \"%1\"",
     "--language debe ser 1 (portugués), 2 (español) o 3 (inglés), no \"%1\"",
     "--language must be 1 (Portuguese), 2 (Spanish) or 3 (English), not \"%1\""},
    {"opção desconhecida \"%1\"", "opción desconocida \"%1\"", "unknown option \"%1\""},
    {"argumento inesperado \"%1\"", "argumento inesperado \"%1\"", "unexpected argument \"%1\""},
    {"--user precisa de um nome de usuário", "--user necesita un nombre de usuario",
     "--user needs a user name"},
    {"Uso: %1 [opções]", "Uso: %1 [opciones]", "Usage: %1 [options]"},
    {"Cliente desktop do Vexal ERP: abre o banco de dados da fábrica, faz o logon do usuário, "
     "carrega o módulo "
     "Alçada Compra Diária e o abre pelo menu Compras.",
     "Cliente de escritorio de Vexal ERP: abre la base de datos de la planta, inicia la sesión del "
     "usuario, carga el "
     "módulo Autorización de Compra Diaria y lo abre desde el menú Compras.",
     "Desktop client of Vexal ERP: opens the plant's database, logs the user on, loads the Daily "
     "Purchase Authority "
     "module and opens it from the Purchasing menu."},
    {"Opções:", "Opciones:", "Options:"},
    {"Arquivo SQLite da fábrica (padrão: $VEXAL_SERVER_NAME, senão plant.db); criado com dados de "
     "demonstração "
     "se não existir.",
     "Archivo SQLite de la planta (predeterminado: $VEXAL_SERVER_NAME, si no plant.db); se crea "
     "con datos de "
     "demostración si no existe.",
     "The plant's SQLite file (default: $VEXAL_SERVER_NAME, else plant.db); created with demo data "
     "when missing."},
    {"Usuário do logon (padrão: $VEXAL_USER_NAME, senão COMPRADOR).",
     "Usuario que inicia la sesión (predeterminado: $VEXAL_USER_NAME, si no COMPRADOR).",
     "The user who logs on (default: $VEXAL_USER_NAME, else COMPRADOR)."},
    {"Idioma da interface: 1 português, 2 espanhol, 3 inglês (padrão: 1).",
     "Idioma de la interfaz: 1 portugués, 2 español, 3 inglés (predeterminado: 1).",
     "Interface language: 1 Portuguese, 2 Spanish, 3 English (default: 1)."},
    {"Biblioteca do módulo (padrão: $VEXAL_MODULE, senão ../lib/libvexal_alcada.so a partir do "
     "executável).",
     "Biblioteca del módulo (predeterminado: $VEXAL_MODULE, si no ../lib/libvexal_alcada.so junto "
     "al ejecutable).",
     "The module library (default: $VEXAL_MODULE, else ../lib/libvexal_alcada.so from the "
     "executable)."},
    {"Não cria a fábrica de demonstração quando o arquivo não existe.",
     "No crea la planta de demostración cuando el archivo no existe.",
     "Do not create the demo plant when the file is missing."},
    {"Mostra esta ajuda.", "Muestra esta ayuda.", "Shows this help."},
    {"Ambiente:\n  VEXAL_PASSWORD       senha do usuário\n  VEXAL_ROLE_PASSWORD  senha do papel "
     "VEXAL_USER\n"
     "  PGPASSWORD           senha da conta do servidor PostgreSQL (ou ~/.pgpass)\n"
     "As senhas nunca são mostradas.",
     "Entorno:\n  VEXAL_PASSWORD       contraseña del usuario\n  VEXAL_ROLE_PASSWORD  contraseña "
     "del rol VEXAL_USER\n"
     "  PGPASSWORD           contraseña de la cuenta del servidor PostgreSQL (o ~/.pgpass)\n"
     "Las contraseñas nunca se muestran.",
     "Environment:\n  VEXAL_PASSWORD       the user's password\n  VEXAL_ROLE_PASSWORD  the "
     "password of the role VEXAL_USER\n"
     "  PGPASSWORD           the PostgreSQL server account's password (or ~/.pgpass)\n"
     "Passwords are never shown."},
    {"ARQUIVO", "ARCHIVO", "FILE"},
    {"NOME", "NOMBRE", "NAME"},
    {"Servidor PostgreSQL da fábrica, em vez do arquivo: conninfo da libpq (\"host=... port=... "
     "dbname=... user=...\") ou URI postgresql://, sem senha (padrão: $VEXAL_SERVER_NAME quando "
     "VEXAL_DRIVER_NAME=POSTGRESQL). Preencha-o antes com vexal-demo --postgres.",
     "Servidor PostgreSQL de la planta, en lugar del archivo: conninfo de libpq (\"host=... "
     "port=... dbname=... user=...\") o URI postgresql://, sin contraseña (predeterminado: "
     "$VEXAL_SERVER_NAME cuando VEXAL_DRIVER_NAME=POSTGRESQL). Llénelo antes con vexal-demo "
     "--postgres.",
     "The plant's PostgreSQL server instead of the file: a libpq conninfo (\"host=... port=... "
     "dbname=... user=...\") or postgresql:// URI, without a password (default: "
     "$VEXAL_SERVER_NAME when VEXAL_DRIVER_NAME=POSTGRESQL). Fill it first with vexal-demo "
     "--postgres."},
    {"CONNINFO", "CONNINFO", "CONNINFO"},
    {"--database e --postgres não podem ser usados juntos",
     "--database y --postgres no pueden usarse juntos",
     "--database and --postgres cannot be used together"},
    {"VEXAL_DRIVER_NAME deve ser SQLITE ou POSTGRESQL, não \"%1\"",
     "VEXAL_DRIVER_NAME debe ser SQLITE o POSTGRESQL, no \"%1\"",
     "VEXAL_DRIVER_NAME must be SQLITE or POSTGRESQL, not \"%1\""},
    {"--postgres não pode conter senha: a do servidor vem de PGPASSWORD ou ~/.pgpass, a do "
     "usuário de VEXAL_PASSWORD",
     "--postgres no puede contener contraseña: la del servidor viene de PGPASSWORD o ~/.pgpass, "
     "la del usuario de VEXAL_PASSWORD",
     "--postgres must not hold a password: the server's comes from PGPASSWORD or ~/.pgpass, the "
     "user's from VEXAL_PASSWORD"},
    {"--postgres não pode conter quebras de linha", "--postgres no puede contener saltos de línea",
     "--postgres must not hold line breaks"},
    {"Não foi possível conectar ao servidor PostgreSQL %1: confira o endereço e a porta e se o "
     "servidor está no ar.",
     "No fue posible conectarse al servidor PostgreSQL %1: verifique la dirección y el puerto y "
     "que el servidor esté en marcha.",
     "Could not connect to the PostgreSQL server %1: check the address and the port, and that "
     "the server is running."},
    {"Usuário ou senha inválidos (%1): confira VEXAL_PASSWORD e, no servidor, PGPASSWORD ou "
     "~/.pgpass.",
     "Usuario o contraseña no válidos (%1): verifique VEXAL_PASSWORD y, en el servidor, "
     "PGPASSWORD o ~/.pgpass.",
     "Invalid user or password (%1): check VEXAL_PASSWORD and, on a server, PGPASSWORD or "
     "~/.pgpass."},
    {"O banco de dados %1 não contém o ERP Vexal. Preencha-o primeiro com vexal-demo --postgres "
     "\"%1\".",
     "La base de datos %1 no contiene el ERP Vexal. Llénela primero con vexal-demo --postgres "
     "\"%1\".",
     "The database %1 does not hold the Vexal ERP. Fill it first with vexal-demo --postgres "
     "\"%1\"."},
    {"A conexão com o banco de dados foi perdida. Escolha Arquivo › Reenviar sessão ao módulo "
     "para conectar de novo.",
     "Se perdió la conexión con la base de datos. Elija Archivo › Reenviar sesión al módulo para "
     "conectarse de nuevo.",
     "The connection to the database was lost. Choose File › Resend the session to the module "
     "to connect again."},
    {"Não foi possível abrir o banco de dados %1.", "No fue posible abrir la base de datos %1.",
     "The database %1 could not be opened."},
    {"Servidor", "Servidor", "Server"},
    {"A senha do papel VEXAL_USER foi recusada: confira VEXAL_ROLE_PASSWORD.",
     "La contraseña del rol VEXAL_USER fue rechazada: verifique VEXAL_ROLE_PASSWORD.",
     "The password of the role VEXAL_USER was refused: check VEXAL_ROLE_PASSWORD."},
    {"O usuário %1 está bloqueado. Tente mais tarde ou peça ao administrador que o desbloqueie.",
     "El usuario %1 está bloqueado. Inténtelo más tarde o pida al administrador que lo "
     "desbloquee.",
     "The user %1 is locked. Try again later or ask an administrator to unlock it."},
    {"Vexal ERP — Logon", "Vexal ERP — Inicio de sesión", "Vexal ERP — Log On"},
    {"Informe seu usuário e sua senha.", "Introduzca su usuario y su contraseña.",
     "Enter your user name and password."},
    {"&Usuário:", "&Usuario:", "&User:"},
    {"&Senha:", "&Contraseña:", "&Password:"},
    {"&Idioma:", "&Idioma:", "&Language:"},
    {"&Entrar", "&Entrar", "&Log On"},
    {"Cancelar", "Cancelar", "Cancel"},
    {"Usuário ou senha inválidos.", "Usuario o contraseña no válidos.",
     "Invalid user or password."},
    {"Informe o usuário.", "Introduzca el usuario.", "Enter the user name."},
    {"Informe a senha.", "Introduzca la contraseña.", "Enter the password."},
    {"Três tentativas recusadas seguidas: aguarde %1 s para tentar de novo.",
     "Tres intentos rechazados seguidos: espere %1 s para intentar de nuevo.",
     "Three refused tries in a row: wait %1 s before trying again."},
    {"Criando a fábrica de demonstração (primeira execução), aguarde:\n%1",
     "Creando la planta de demostración (primera ejecución), espere:\n%1",
     "Creating the demo plant (first start), please wait:\n%1"},
    {"%1 s decorridos", "%1 s transcurridos", "%1 s elapsed"},
    {"O arquivo não é um banco de dados SQLite:\n%1",
     "El archivo no es una base de datos SQLite:\n%1", "The file is not an SQLite database:\n%1"},
    {"O arquivo do banco de dados não pode ser lido: confira as permissões.\n%1",
     "El archivo de la base de datos no se puede leer: verifique los permisos.\n%1",
     "The database file cannot be read: check its permissions.\n%1"},
    {"Sem permissão para gravar no banco de dados. O cliente não é iniciado, pois toda sessão "
     "grava nele: peça permissão de escrita no arquivo e na sua pasta.\n%1",
     "Sin permiso para escribir en la base de datos. El cliente no se inicia, porque toda sesión "
     "escribe en ella: pida permiso de escritura en el archivo y en su carpeta.\n%1",
     "You may not write to the database. The client does not start, as every session writes to "
     "it: ask for write permission on the file and its folder.\n%1"},
    {"Sem tela não há como pedir a senha: defina VEXAL_PASSWORD no ambiente.",
     "Sin pantalla no se puede pedir la contraseña: defina VEXAL_PASSWORD en el entorno.",
     "Without a display the password cannot be asked for: set VEXAL_PASSWORD in the "
     "environment."},
    {"O arquivo não tem as tabelas desta versão do ERP (foi criado por uma versão anterior ou "
     "não é do ERP). Uma fábrica de demonstração antiga pode ser apagada: a próxima execução cria "
     "outra.\n%1",
     "El archivo no tiene las tablas de esta versión del ERP (fue creado por una versión anterior "
     "o no es del ERP). Una planta de demostración antigua se puede borrar: la próxima ejecución "
     "crea otra.\n%1",
     "The file lacks the tables of this version of the ERP (an earlier version made it, or it is "
     "not the ERP's). An old demo plant can be deleted: the next start makes a new one.\n%1"},
}};

// Tells whether each row has its three pointers set. Being constexpr, it can run inside the
// static_assert below, so the check costs nothing at run time. It tests for null only: an empty
// literal passes, and neither the order of the rows nor their %1 markers are looked at.
constexpr bool complete()
{
    // Walks all Count rows, including trailing ones that were given no initializer. A comma lost
    // between two languages is caught as well: {"a" "b", "c"} joins into pt = "ab" and es = "c",
    // which leaves en null and ends the loop with false.
    for (const Texts &t : table)
        if (!t.pt || !t.es || !t.en)
            return false;
    return true;
}
// Turns a missing translation into a build error. Without it a null pointer would reach
// QString::fromUtf8(), which returns a null QString for it, and the user would see an empty
// caption or message.
static_assert(complete(), "every text needs its three languages");

}  // namespace

// Returns the text as stored, with its markers, markup and mnemonics. "%1 on %2" becomes
// "COMPRADOR on plant.db" only once the caller has applied arg(). An ampersand in a menu caption
// marks the letter that works as its keyboard mnemonic, so it should differ among the entries of
// one menu. Before putting a text into HTML, check whether its row already holds tags: the window
// escapes the heading, but passes on the hint, which has bold tags, unescaped.
QString hostText(HostText text, int language)
{
    // at() checks the index, so HostText::Count, or a value cast from outside the range, throws
    // std::out_of_range rather than reading past the table. Valid indexes run from 0 to Count - 1.
    const Texts &t = table.at(std::size_t(text));
    // The number is not validated here: 2 and 3 select their columns, and everything else, such as
    // 1, 0 or 7, falls to Portuguese. A caller therefore gets a text for any number and needs no
    // error path for a language it does not know.
    switch (language) {
    case 2:
        // The literals hold accented letters and signs such as — and › in UTF-8, so they have to
        // be decoded as UTF-8. Read as Latin-1, "ó" would show as "Ã³".
        return QString::fromUtf8(t.es);
    case 3:
        return QString::fromUtf8(t.en);
    default:
        return QString::fromUtf8(t.pt);
    }
}

// Gives each language's name in that language, not in the one the interface is using, so users can
// recognise their own whatever the interface speaks. With language 2 the row in the window's
// summary reads "Idioma" and "Español".
QString languageName(int language)
{
    // Keep these numbers in step with hostText(). The fallback is the same too: for 0 or 7 both
    // give Portuguese, so the window's summary, which passes one number to both, names the
    // language its labels are written in.
    switch (language) {
    case 2:
        return QStringLiteral("Español");
    case 3:
        return QStringLiteral("English");
    default:
        return QString::fromUtf8("Português");
    }
}
