/*
 * Supplies the SQL that gives a PostgreSQL session Oracle's behaviour for dates, numbers and
 * texts, in two forms built from one script. The script itself creates the functions in pg_temp,
 * for the current session only. oracleCompatibilitySchemaScript rewrites it for a permanent schema
 * shared by all sessions and stamps that schema with a digest of the script. SQL that calls the
 * pg_temp functions has to go through callingCompatSchema before it can use the shared ones. Both
 * rewrites look for the prefix pg_temp, so the script and the adapted SQL must go on using it.
 */
#include "oracle_compat.h"

#include "sqltokens.h"

#include <cstdint>
#include <cstdio>

namespace engine::postgres {

// PostgreSQL does not search pg_temp for functions, so calls between these functions carry the
// prefix, and a bare trunc or substr in a body means the built-in one. PostgreSQL checks the body
// of a LANGUAGE sql function when it is created, so such a function must stand below the ones it
// calls. Functions that read vx_nls are STABLE and not IMMUTABLE, because their result changes
// with the session's settings. Negative positions count from the end: substr('abc', -2) starts at
// 3 - 2 + 1 = 2 and gives 'bc'.
const char *oracleCompatibilityScript()
{
    // Dates are Oracle's DATE: timestamp without time zone, to the second. Texts that come out
    // empty are NULL, as Oracle has no empty text.
    return R"SQL(
CREATE TEMP VIEW dual AS SELECT CAST('X' AS varchar(1)) AS dummy;

CREATE FUNCTION pg_temp.vx_add_days(timestamp, numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE
AS $$ SELECT CAST($1 + $2 * interval '1 day' AS timestamp(0)) $$;
CREATE FUNCTION pg_temp.vx_add_days(timestamp, double precision) RETURNS timestamp LANGUAGE sql IMMUTABLE
AS $$ SELECT CAST($1 + $2 * interval '1 day' AS timestamp(0)) $$;
CREATE FUNCTION pg_temp.vx_add_days(numeric, timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE
AS $$ SELECT CAST($2 + $1 * interval '1 day' AS timestamp(0)) $$;
CREATE FUNCTION pg_temp.vx_sub_days(timestamp, numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE
AS $$ SELECT CAST($1 - $2 * interval '1 day' AS timestamp(0)) $$;
CREATE FUNCTION pg_temp.vx_sub_days(timestamp, double precision) RETURNS timestamp LANGUAGE sql IMMUTABLE
AS $$ SELECT CAST($1 - $2 * interval '1 day' AS timestamp(0)) $$;
CREATE FUNCTION pg_temp.vx_days_between(timestamp, timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE
AS $$ SELECT CAST(extract(epoch FROM $1 - $2) AS numeric) / 86400 $$;

CREATE FUNCTION pg_temp.vx_plus(numeric, numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT $1 + $2 $$;
CREATE FUNCTION pg_temp.vx_plus(double precision, double precision) RETURNS double precision LANGUAGE sql IMMUTABLE
AS $$ SELECT $1 + $2 $$;
CREATE FUNCTION pg_temp.vx_plus(timestamp, numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_temp.vx_add_days($1, $2) $$;
CREATE FUNCTION pg_temp.vx_plus(numeric, timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_temp.vx_add_days($2, $1) $$;
CREATE FUNCTION pg_temp.vx_minus(numeric, numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT $1 - $2 $$;
CREATE FUNCTION pg_temp.vx_minus(double precision, double precision) RETURNS double precision LANGUAGE sql IMMUTABLE
AS $$ SELECT $1 - $2 $$;
CREATE FUNCTION pg_temp.vx_minus(timestamp, numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_temp.vx_sub_days($1, $2) $$;
CREATE FUNCTION pg_temp.vx_minus(timestamp, timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_temp.vx_days_between($1, $2) $$;

-- A quotient computed to 40 decimals, as Oracle's NUMBER division, without the zeros it ends in
CREATE FUNCTION pg_temp.vx_quotient(numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT trim_scale($1) $$;
CREATE FUNCTION pg_temp.vx_quotient(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE
AS $$ SELECT $1 $$;

-- Oracle's GREATEST and LEAST are NULL when any argument is
CREATE FUNCTION pg_temp.vx_greatest(VARIADIC anycompatiblearray) RETURNS anycompatible LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN array_position($1, NULL) IS NULL THEN (SELECT max(x) FROM unnest($1) AS x) END $$;
CREATE FUNCTION pg_temp.vx_least(VARIADIC anycompatiblearray) RETURNS anycompatible LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN array_position($1, NULL) IS NULL THEN (SELECT min(x) FROM unnest($1) AS x) END $$;

CREATE FUNCTION pg_temp.trunc(timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE
AS $$ SELECT date_trunc('day', $1) $$;
CREATE FUNCTION pg_temp.trunc(timestamp, text) RETURNS timestamp LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE upper($2)
    WHEN 'DD' THEN date_trunc('day', $1) WHEN 'DDD' THEN date_trunc('day', $1) WHEN 'J' THEN date_trunc('day', $1)
    WHEN 'MM' THEN date_trunc('month', $1) WHEN 'MON' THEN date_trunc('month', $1)
    WHEN 'MONTH' THEN date_trunc('month', $1) WHEN 'RM' THEN date_trunc('month', $1)
    WHEN 'YYYY' THEN date_trunc('year', $1) WHEN 'YEAR' THEN date_trunc('year', $1)
    WHEN 'YY' THEN date_trunc('year', $1) WHEN 'Y' THEN date_trunc('year', $1)
    WHEN 'Q' THEN date_trunc('quarter', $1)
    WHEN 'HH' THEN date_trunc('hour', $1) WHEN 'HH24' THEN date_trunc('hour', $1) WHEN 'HH12' THEN date_trunc('hour', $1)
    WHEN 'MI' THEN date_trunc('minute', $1)
    WHEN 'D' THEN date_trunc('day', $1) - CAST(extract(dow FROM $1) AS integer) * interval '1 day'
    WHEN 'DY' THEN date_trunc('day', $1) - CAST(extract(dow FROM $1) AS integer) * interval '1 day'
    WHEN 'DAY' THEN date_trunc('day', $1) - CAST(extract(dow FROM $1) AS integer) * interval '1 day'
    WHEN 'IW' THEN date_trunc('week', $1)
    END $$;
CREATE FUNCTION pg_temp.trunc(numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.trunc($1) $$;
CREATE FUNCTION pg_temp.trunc(numeric, integer) RETURNS numeric LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_catalog.trunc($1, $2) $$;
CREATE FUNCTION pg_temp.trunc(bigint) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT CAST($1 AS numeric) $$;
CREATE FUNCTION pg_temp.trunc(bigint, integer) RETURNS numeric LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_catalog.trunc(CAST($1 AS numeric), $2) $$;
CREATE FUNCTION pg_temp.trunc(integer) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT CAST($1 AS numeric) $$;
CREATE FUNCTION pg_temp.trunc(integer, integer) RETURNS numeric LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_catalog.trunc(CAST($1 AS numeric), $2) $$;
CREATE FUNCTION pg_temp.trunc(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_catalog.trunc($1) $$;
CREATE FUNCTION pg_temp.trunc(double precision, integer) RETURNS numeric LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_catalog.trunc(CAST($1 AS numeric), $2) $$;

CREATE FUNCTION pg_temp.last_day(timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE
AS $$ SELECT date_trunc('month', $1) + interval '1 month' - interval '1 day' + ($1 - date_trunc('day', $1)) $$;
CREATE FUNCTION pg_temp.add_months(timestamp, numeric) RETURNS timestamp LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN date_trunc('day', $1) = date_trunc('day', pg_temp.last_day($1))
    THEN pg_temp.last_day(date_trunc('month', $1) + CAST(trunc($2) AS integer) * interval '1 month')
         + ($1 - date_trunc('day', $1))
    ELSE $1 + CAST(trunc($2) AS integer) * interval '1 month' END $$;
CREATE FUNCTION pg_temp.months_between(timestamp, timestamp) RETURNS numeric LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN extract(day FROM $1) = extract(day FROM $2)
        OR (date_trunc('day', $1) = date_trunc('day', pg_temp.last_day($1))
            AND date_trunc('day', $2) = date_trunc('day', pg_temp.last_day($2)))
    THEN CAST((extract(year FROM $1) - extract(year FROM $2)) * 12 + extract(month FROM $1) - extract(month FROM $2) AS numeric)
    ELSE CAST((extract(year FROM $1) - extract(year FROM $2)) * 12 + extract(month FROM $1) - extract(month FROM $2) AS numeric)
         + CAST(extract(epoch FROM ($1 - date_trunc('month', $1)) - ($2 - date_trunc('month', $2))) AS numeric) / (31 * 86400)
    END $$;

-- The session's national-language settings (ALTER SESSION SET NLS_x: vx_nls.x), Oracle's
-- American defaults where none is set.
CREATE FUNCTION pg_temp.vx_nls(text) RETURNS text LANGUAGE sql STABLE
AS $$ SELECT coalesce(nullif(current_setting('vx_nls.' || $1, true), ''), CASE $1
    WHEN 'date_format' THEN 'DD-MON-RR'
    WHEN 'numeric_characters' THEN '.,'
    WHEN 'currency' THEN '$'
    WHEN 'date_language' THEN coalesce(nullif(current_setting('vx_nls.language', true), ''), 'AMERICAN')
    ELSE 'AMERICAN' END) $$;

-- Names of months (MONTH, MON) and days of the week from Monday (DAY, DY) in a language.
CREATE FUNCTION pg_temp.vx_names(text, text) RETURNS text[] LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN $2 = 'BRAZILIAN PORTUGUESE' THEN CASE $1
    WHEN 'MONTH' THEN ARRAY['JANEIRO','FEVEREIRO','MARÇO','ABRIL','MAIO','JUNHO','JULHO','AGOSTO','SETEMBRO','OUTUBRO','NOVEMBRO','DEZEMBRO']
    WHEN 'MON' THEN ARRAY['JAN','FEV','MAR','ABR','MAI','JUN','JUL','AGO','SET','OUT','NOV','DEZ']
    WHEN 'DAY' THEN ARRAY['SEGUNDA-FEIRA','TERÇA-FEIRA','QUARTA-FEIRA','QUINTA-FEIRA','SEXTA-FEIRA','SÁBADO','DOMINGO']
    ELSE ARRAY['SEG','TER','QUA','QUI','SEX','SÁB','DOM'] END
  ELSE CASE $1
    WHEN 'MONTH' THEN ARRAY['JANUARY','FEBRUARY','MARCH','APRIL','MAY','JUNE','JULY','AUGUST','SEPTEMBER','OCTOBER','NOVEMBER','DECEMBER']
    WHEN 'MON' THEN ARRAY['JAN','FEB','MAR','APR','MAY','JUN','JUL','AUG','SEP','OCT','NOV','DEC']
    WHEN 'DAY' THEN ARRAY['MONDAY','TUESDAY','WEDNESDAY','THURSDAY','FRIDAY','SATURDAY','SUNDAY']
    ELSE ARRAY['MON','TUE','WED','THU','FRI','SAT','SUN'] END END $$;

-- The element of an Oracle date format at position $2, longest first; NULL for none.
CREATE FUNCTION pg_temp.vx_date_element(text, integer) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT substr($1, $2, length(e)) FROM unnest(ARRAY['YYYY','RRRR','YYY','HH24','HH12','MONTH','MON','DDD',
    'DAY','A.M.','P.M.','YY','RR','MM','DD','DY','HH','MI','SS','AM','PM','FM','WW','IW','Y','D','Q','W','J'])
    WITH ORDINALITY AS t(e, n)
    WHERE upper(substr($1, $2, length(e))) = e ORDER BY n LIMIT 1 $$;

-- A date through an Oracle date format: FM switches padding off and on again for what follows,
-- RR is the year's last two digits, names are the session's date language's.
CREATE FUNCTION pg_temp.vx_format_date(timestamp, text) RETURNS text LANGUAGE plpgsql STABLE AS $$
DECLARE
    lang text := pg_temp.vx_nls('date_language');
    result text := '';
    i integer := 1;
    n integer := length($2);
    fm boolean := false;
    e text;
    u text;
    v text;
    names text[];
    q integer;
BEGIN
    IF $1 IS NULL OR $2 IS NULL THEN RETURN NULL; END IF;
    WHILE i <= n LOOP
        IF substr($2, i, 1) = '"' THEN
            q := position('"' IN substr($2, i + 1));
            IF q = 0 THEN
                result := result || substr($2, i + 1);
                EXIT;
            END IF;
            result := result || substr($2, i + 1, q - 1);
            i := i + q + 1;
            CONTINUE;
        END IF;
        e := pg_temp.vx_date_element($2, i);
        IF e IS NULL THEN
            IF substr($2, i, 1) ~ '[[:alnum:]]' THEN
                RAISE EXCEPTION 'ORA-01821: date format not recognized';
            END IF;
            result := result || substr($2, i, 1);
            i := i + 1;
            CONTINUE;
        END IF;
        u := upper(e);
        i := i + length(e);
        IF u = 'FM' THEN
            fm := NOT fm;
        ELSIF u IN ('MONTH', 'MON', 'DAY', 'DY') THEN
            names := pg_temp.vx_names(u, lang);
            v := names[CASE WHEN u LIKE 'MON%' THEN extract(month FROM $1)::integer ELSE extract(isodow FROM $1)::integer END];
            IF NOT fm AND u IN ('MONTH', 'DAY') THEN
                v := rpad(v, (SELECT max(length(x)) FROM unnest(names) x));
            END IF;
            IF substr(e, 1, 1) <> upper(substr(e, 1, 1)) THEN
                v := lower(v);
            ELSIF length(e) > 1 AND substr(e, 2, 1) <> upper(substr(e, 2, 1)) THEN
                v := substr(v, 1, 1) || lower(substr(v, 2));
            END IF;
            result := result || v;
        ELSE
            result := result || pg_catalog.to_char($1, CASE WHEN fm THEN 'FM' ELSE '' END ||
                CASE u WHEN 'RRRR' THEN 'YYYY' WHEN 'RR' THEN 'YY' WHEN 'HH' THEN 'HH12' ELSE u END);
        END IF;
    END LOOP;
    RETURN NULLIF(result, '');
END $$;

-- A text through an Oracle date format, with Oracle's errors for what does not fit.
CREATE FUNCTION pg_temp.vx_parse_date(text, text) RETURNS timestamp LANGUAGE plpgsql STABLE AS $$
DECLARE
    lang text := pg_temp.vx_nls('date_language');
    s text := $1;
    i integer := 1;
    n integer := length($2);
    y integer := extract(year FROM current_date);
    mo integer := extract(month FROM current_date);
    d integer := 1;
    h integer := 0;
    mi integer := 0;
    sec integer := 0;
    pm boolean := false;
    ampm boolean := false;
    e text;
    u text;
    digits text;
    lit text;
    q integer;
    k integer;
    found_at integer;
    found_len integer;
    cy integer := extract(year FROM current_date)::integer / 100 * 100;
    yy integer := extract(year FROM current_date)::integer % 100;
    mismatch constant text := 'ORA-01861: literal does not match format string';
BEGIN
    IF $1 IS NULL OR $2 IS NULL THEN RETURN NULL; END IF;
    WHILE i <= n LOOP
        IF substr($2, i, 1) = '"' THEN
            q := position('"' IN substr($2, i + 1));
            lit := CASE WHEN q = 0 THEN substr($2, i + 1) ELSE substr($2, i + 1, q - 1) END;
            IF upper(substr(s, 1, length(lit))) <> upper(lit) THEN RAISE EXCEPTION '%', mismatch; END IF;
            s := substr(s, length(lit) + 1);
            i := CASE WHEN q = 0 THEN n + 1 ELSE i + q + 1 END;
            CONTINUE;
        END IF;
        e := pg_temp.vx_date_element($2, i);
        IF e IS NULL THEN
            IF substr($2, i, 1) ~ '[[:alnum:]]' THEN
                RAISE EXCEPTION 'ORA-01821: date format not recognized';
            END IF;
            i := i + 1;
            s := substring(s FROM '^[^[:alnum:]]*(.*)$');
            CONTINUE;
        END IF;
        u := upper(e);
        i := i + length(e);
        s := ltrim(s);
        IF u IN ('YYYY', 'RRRR', 'YY', 'RR', 'MM', 'DD', 'HH24', 'HH', 'HH12', 'MI', 'SS') THEN
            digits := substring(s FROM CASE WHEN u IN ('YYYY', 'RRRR') THEN '^[0-9]{1,4}' ELSE '^[0-9]{1,2}' END);
            IF digits IS NULL THEN RAISE EXCEPTION '%', mismatch; END IF;
            s := substr(s, length(digits) + 1);
            k := digits::integer;
            CASE u
            WHEN 'YYYY', 'RRRR' THEN
                IF u = 'RRRR' AND length(digits) <= 2 THEN k := k + CASE WHEN k < 50 THEN 2000 ELSE 1900 END; END IF;
                IF k = 0 THEN
                    RAISE EXCEPTION 'ORA-01841: (full) year must be between -4713 and +9999, and not be 0';
                END IF;
                y := k;
            WHEN 'YY' THEN y := cy + k;
            WHEN 'RR' THEN
                y := CASE WHEN k < 50 THEN CASE WHEN yy < 50 THEN cy ELSE cy + 100 END
                          ELSE CASE WHEN yy < 50 THEN cy - 100 ELSE cy END END + k;
            WHEN 'MM' THEN
                IF k < 1 OR k > 12 THEN RAISE EXCEPTION 'ORA-01843: not a valid month'; END IF;
                mo := k;
            WHEN 'DD' THEN
                IF k < 1 OR k > 31 THEN
                    RAISE EXCEPTION 'ORA-01847: day of month must be between 1 and last day of month';
                END IF;
                d := k;
            WHEN 'HH24' THEN
                IF k > 23 THEN RAISE EXCEPTION 'ORA-01850: hour must be between 0 and 23'; END IF;
                h := k;
            WHEN 'MI' THEN
                IF k > 59 THEN RAISE EXCEPTION 'ORA-01851: minutes must be between 0 and 59'; END IF;
                mi := k;
            WHEN 'SS' THEN
                IF k > 59 THEN RAISE EXCEPTION 'ORA-01852: seconds must be between 0 and 59'; END IF;
                sec := k;
            ELSE
                IF k < 1 OR k > 12 THEN RAISE EXCEPTION 'ORA-01849: hour must be between 1 and 12'; END IF;
                h := k;
                ampm := true;
            END CASE;
        ELSIF u IN ('MON', 'MONTH', 'DY', 'DAY') THEN
            found_at := NULL;
            found_len := 0;
            FOR k IN 1 .. CASE WHEN u LIKE 'MON%' THEN 12 ELSE 7 END LOOP
                FOREACH lit IN ARRAY ARRAY[(pg_temp.vx_names(CASE WHEN u LIKE 'MON%' THEN 'MONTH' ELSE 'DAY' END, lang))[k],
                                           (pg_temp.vx_names(CASE WHEN u LIKE 'MON%' THEN 'MON' ELSE 'DY' END, lang))[k]] LOOP
                    IF upper(substr(s, 1, length(lit))) = lit AND length(lit) > found_len THEN
                        found_at := k;
                        found_len := length(lit);
                    END IF;
                END LOOP;
            END LOOP;
            IF found_at IS NULL THEN
                IF u LIKE 'MON%' THEN RAISE EXCEPTION 'ORA-01843: not a valid month'; END IF;
                RAISE EXCEPTION 'ORA-01846: not a valid day of the week';
            END IF;
            s := substr(s, found_len + 1);
            IF u LIKE 'MON%' THEN mo := found_at; END IF;
        ELSIF u IN ('AM', 'PM', 'A.M.', 'P.M.') THEN
            pm := upper(s) LIKE 'PM%' OR upper(s) LIKE 'P.M.%';
            s := substring(s FROM '^[[:alpha:].]*(.*)$');
            ampm := true;
        ELSIF u <> 'FM' THEN
            RAISE EXCEPTION '%', mismatch;
        END IF;
    END LOOP;
    IF ltrim(s) <> '' THEN
        RAISE EXCEPTION 'ORA-01830: date format picture ends before converting entire input string';
    END IF;
    IF ampm THEN
        h := h % 12 + CASE WHEN pm THEN 12 ELSE 0 END;
    END IF;
    IF d > extract(day FROM make_date(y, mo, 1) + interval '1 month' - interval '1 day') THEN
        RAISE EXCEPTION 'ORA-01839: date not valid for month specified';
    END IF;
    RETURN make_timestamp(y, mo, d, h, mi, sec);
END $$;

CREATE FUNCTION pg_temp.to_date(text, text) RETURNS timestamp LANGUAGE sql STABLE
AS $$ SELECT pg_temp.vx_parse_date(NULLIF($1, ''), NULLIF($2, '')) $$;
-- Without a format: the stored form the engine binds, then the session's format, then the
-- plant's usual forms.
CREATE FUNCTION pg_temp.to_date(text) RETURNS timestamp LANGUAGE plpgsql STABLE AS $$
DECLARE
    t text := trim($1);
    f text;
    failure text;
BEGIN
    IF t IS NULL OR t = '' THEN RETURN NULL; END IF;
    IF t ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}([ T][0-9]{2}:[0-9]{2}(:[0-9]{2})?)?$' THEN
        RETURN CAST(t AS timestamp(0));
    END IF;
    FOREACH f IN ARRAY ARRAY[pg_temp.vx_nls('date_format'), 'DD/MM/YYYY HH24:MI:SS', 'DD/MM/YYYY'] LOOP
        BEGIN
            RETURN pg_temp.vx_parse_date(t, f);
        EXCEPTION WHEN raise_exception THEN
            failure := coalesce(failure, SQLERRM);
        END;
    END LOOP;
    RAISE EXCEPTION '%', failure;
END $$;
CREATE FUNCTION pg_temp.to_date(timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$ SELECT $1 $$;

CREATE FUNCTION pg_temp.to_char(numeric) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT regexp_replace(CAST(trim_scale($1) AS text), '^(-?)0[.]', '\1.') $$;
CREATE FUNCTION pg_temp.to_char(double precision) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT CAST($1 AS text) $$;
CREATE FUNCTION pg_temp.to_char(timestamp) RETURNS text LANGUAGE sql STABLE
AS $$ SELECT pg_temp.vx_format_date($1, pg_temp.vx_nls('date_format')) $$;
CREATE FUNCTION pg_temp.to_char(text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT NULLIF($1, '') $$;
-- Day, month, year and time in digits go straight to PostgreSQL's to_char, which prints them as
-- Oracle does; the rest is read element by element.
CREATE FUNCTION pg_temp.to_char(timestamp, text) RETURNS text LANGUAGE sql STABLE
AS $$ SELECT CASE WHEN $2 ~ '^(DD|MM|YYYY|HH24|MI|SS|[-/:. ])*$' THEN NULLIF(pg_catalog.to_char($1, $2), '')
    ELSE pg_temp.vx_format_date($1, $2) END $$;
-- Number masks: D and G print the session's characters, a number too wide for its mask is all #.
CREATE FUNCTION pg_temp.to_char(numeric, text) RETURNS text LANGUAGE plpgsql STABLE AS $$
DECLARE
    m text := upper($2);
    r text;
    nc text;
BEGIN
    IF $1 IS NULL OR $2 IS NULL THEN RETURN NULL; END IF;
    r := pg_catalog.to_char($1, replace(replace(m, 'G', ','), 'D', '.'));
    IF position('#' IN r) > 0 THEN
        RETURN repeat('#', length(m) + 1 - CASE WHEN m LIKE 'FM%' THEN 2 ELSE 0 END);
    END IF;
    IF m ~ '[DG]' THEN
        nc := pg_temp.vx_nls('numeric_characters');
        r := translate(r, CASE WHEN m ~ 'D' THEN '.' ELSE '' END || CASE WHEN m ~ 'G' THEN ',' ELSE '' END,
                          CASE WHEN m ~ 'D' THEN substr(nc, 1, 1) ELSE '' END || CASE WHEN m ~ 'G' THEN substr(nc, 2, 1) ELSE '' END);
    END IF;
    RETURN NULLIF(r, '');
END $$;
CREATE FUNCTION pg_temp.to_char(double precision, text) RETURNS text LANGUAGE sql STABLE
AS $$ SELECT pg_temp.to_char(CAST($1 AS numeric), $2) $$;

-- TO_NUMBER reads the session's decimal character, and no group separator without a mask.
CREATE FUNCTION pg_temp.to_number(text) RETURNS numeric LANGUAGE plpgsql STABLE AS $$
DECLARE
    t text := trim($1);
    dc text := substr(pg_temp.vx_nls('numeric_characters'), 1, 1);
BEGIN
    IF t IS NULL OR t = '' THEN RETURN NULL; END IF;
    IF t !~ ('^[-+]?([0-9]*[' || dc || ']?[0-9]+|[0-9]+[' || dc || ']?)([eE][-+]?[0-9]+)?$') THEN
        RAISE EXCEPTION 'ORA-01722: invalid number';
    END IF;
    RETURN CAST(replace(t, dc, '.') AS numeric);
END $$;
CREATE FUNCTION pg_temp.to_number(numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT $1 $$;
CREATE FUNCTION pg_temp.to_number(text, text) RETURNS numeric LANGUAGE plpgsql STABLE AS $$
DECLARE
    nc text := pg_temp.vx_nls('numeric_characters');
    m text := upper($2);
    t text := trim($1);
    pm text;
    whole integer;
BEGIN
    IF t IS NULL OR t = '' OR m IS NULL THEN RETURN NULL; END IF;
    IF m ~ '[DG]' THEN
        t := translate(t, nc, '.,');
        m := replace(replace(m, 'G', ','), 'D', '.');
    END IF;
    -- the digits before the point must fit the mask's, as Oracle refuses what PostgreSQL cuts
    pm := split_part(regexp_replace(m, '^FM', ''), '.', 1);
    whole := length(regexp_replace(split_part(t, '.', 1), '[^0-9]', '', 'g'));
    IF whole > length(regexp_replace(pm, '[^09]', '', 'g')) OR t !~ '[0-9]'
       OR regexp_replace(t, '[-+0-9.,$<> ]', '', 'g') <> '' THEN
        RAISE EXCEPTION 'ORA-01722: invalid number';
    END IF;
    RETURN pg_catalog.to_number(t, m);
END $$;

-- TRIM([LEADING | TRAILING | BOTH] c FROM x) as the adapter writes it.
CREATE FUNCTION pg_temp.vx_trim_char(text, text, text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF $1 IS NULL OR $2 IS NULL OR $2 = '' THEN RETURN NULL; END IF;
    IF length($2) <> 1 THEN RAISE EXCEPTION 'ORA-30001: trim set should have only one character'; END IF;
    RETURN NULLIF(CASE $3 WHEN 'L' THEN ltrim($1, $2) WHEN 'T' THEN rtrim($1, $2) ELSE btrim($1, $2) END, '');
END $$;
CREATE FUNCTION pg_temp.vx_trim_char(anyelement, text, text) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_temp.vx_trim_char(CAST($1 AS text), $2, $3) $$;

CREATE FUNCTION pg_temp.mod(numeric, numeric) RETURNS numeric LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN $2 = 0 THEN $1 ELSE pg_catalog.mod($1, $2) END $$;
CREATE FUNCTION pg_temp.mod(double precision, double precision) RETURNS numeric LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_temp.mod(CAST($1 AS numeric), CAST($2 AS numeric)) $$;

-- ROUND of a number is half away from zero (PostgreSQL's double precision rounds half to even).
CREATE FUNCTION pg_temp.round(numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.round($1) $$;
CREATE FUNCTION pg_temp.round(numeric, integer) RETURNS numeric LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_catalog.round($1, $2) $$;
-- whole numbers round as NUMERIC: PostgreSQL would otherwise take the double precision one
CREATE FUNCTION pg_temp.round(bigint) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT CAST($1 AS numeric) $$;
CREATE FUNCTION pg_temp.round(bigint, integer) RETURNS numeric LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_catalog.round(CAST($1 AS numeric), $2) $$;
CREATE FUNCTION pg_temp.round(integer) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT CAST($1 AS numeric) $$;
CREATE FUNCTION pg_temp.round(integer, integer) RETURNS numeric LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_catalog.round(CAST($1 AS numeric), $2) $$;
CREATE FUNCTION pg_temp.round(double precision) RETURNS numeric LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_catalog.round(CAST($1 AS numeric)) $$;
CREATE FUNCTION pg_temp.round(double precision, integer) RETURNS numeric LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_catalog.round(CAST($1 AS numeric), $2) $$;
CREATE FUNCTION pg_temp.round(timestamp, text) RETURNS timestamp LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    f text := upper($2);
    d timestamp := date_trunc('day', $1);
    back integer;
BEGIN
    IF $1 IS NULL OR $2 IS NULL THEN RETURN NULL; END IF;
    IF f IN ('DD', 'DDD', 'J') THEN
        RETURN d + CASE WHEN extract(hour FROM $1) >= 12 THEN interval '1 day' ELSE interval '0' END;
    ELSIF f IN ('MM', 'MON', 'MONTH', 'RM') THEN
        RETURN date_trunc('month', $1) + CASE WHEN extract(day FROM $1) >= 16 THEN interval '1 month' ELSE interval '0' END;
    ELSIF f IN ('YYYY', 'YEAR', 'YYY', 'YY', 'Y', 'SYYYY', 'SYEAR', 'RRRR', 'RR') THEN
        RETURN date_trunc('year', $1) + CASE WHEN extract(month FROM $1) >= 7 THEN interval '1 year' ELSE interval '0' END;
    ELSIF f = 'Q' THEN
        RETURN date_trunc('quarter', $1) + CASE WHEN $1 >= date_trunc('quarter', $1) + interval '1 month 15 days'
            THEN interval '3 months' ELSE interval '0' END;
    ELSIF f IN ('HH', 'HH12', 'HH24') THEN
        RETURN date_trunc('hour', $1) + CASE WHEN extract(minute FROM $1) >= 30 THEN interval '1 hour' ELSE interval '0' END;
    ELSIF f = 'MI' THEN
        RETURN date_trunc('minute', $1) + CASE WHEN extract(second FROM $1) >= 30 THEN interval '1 minute' ELSE interval '0' END;
    ELSIF f IN ('DAY', 'DY', 'D', 'IW') THEN
        back := CASE WHEN f = 'IW' THEN extract(isodow FROM $1)::integer - 1 ELSE extract(dow FROM $1)::integer END;
        d := d - back * interval '1 day';
        RETURN d + CASE WHEN $1 - d >= interval '3 days 12 hours' THEN interval '7 days' ELSE interval '0' END;
    END IF;
    RAISE EXCEPTION 'ORA-01821: date format not recognized';
END $$;
CREATE FUNCTION pg_temp.round(timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_temp.round($1, 'DD') $$;

CREATE FUNCTION pg_temp.next_day(timestamp, text) RETURNS timestamp LANGUAGE plpgsql STABLE AS $$
DECLARE
    lang text := pg_temp.vx_nls('date_language');
    want integer;
    k integer;
BEGIN
    IF $1 IS NULL OR $2 IS NULL THEN RETURN NULL; END IF;
    FOR k IN 1 .. 7 LOOP
        IF upper(trim($2)) IN ((pg_temp.vx_names('DAY', lang))[k], (pg_temp.vx_names('DY', lang))[k]) THEN
            want := k;
        END IF;
    END LOOP;
    IF want IS NULL THEN
        RAISE EXCEPTION 'ORA-01846: not a valid day of the week';
    END IF;
    RETURN $1 + ((want - extract(isodow FROM $1)::integer + 6) % 7 + 1) * interval '1 day';
END $$;

-- CHR and ASCII in the bytes of UTF-8, as Oracle's on an AL32UTF8 database.
CREATE FUNCTION pg_temp.chr(numeric) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    c bigint := trunc($1);
    b bytea := '';
BEGIN
    IF c IS NULL THEN RETURN NULL; END IF;
    IF c < 0 OR c > 4294967295 THEN RAISE EXCEPTION 'ORA-01426: numeric overflow'; END IF;
    LOOP
        b := set_byte(E'\\x00'::bytea, 0, (c % 256)::integer) || b;
        c := c / 256;
        EXIT WHEN c = 0;
    END LOOP;
    BEGIN
        RETURN convert_from(b, 'UTF8');
    EXCEPTION WHEN character_not_in_repertoire OR untranslatable_character THEN
        RAISE EXCEPTION 'ORA-29275: partial multibyte character';
    END;
END $$;
CREATE FUNCTION pg_temp.ascii(text) RETURNS bigint LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN $1 IS NULL OR $1 = '' THEN NULL ELSE
    (SELECT sum(get_byte(b, i) * power(256, length(b) - 1 - i))::bigint
       FROM (SELECT convert_to(substr($1, 1, 1), 'UTF8') AS b) x, generate_series(0, length(b) - 1) i) END $$;

CREATE FUNCTION pg_temp.rpad(text, numeric) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(pg_catalog.rpad($1, CAST(trunc($2) AS integer)), '') $$;
CREATE FUNCTION pg_temp.rpad(text, numeric, text) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(pg_catalog.rpad($1, CAST(trunc($2) AS integer), $3), '') $$;
CREATE FUNCTION pg_temp.lpad(text, numeric) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(pg_catalog.lpad($1, CAST(trunc($2) AS integer)), '') $$;
CREATE FUNCTION pg_temp.lpad(text, numeric, text) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(pg_catalog.lpad($1, CAST(trunc($2) AS integer), $3), '') $$;
CREATE FUNCTION pg_temp.substr(text, numeric) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(CASE
    WHEN $2 >= 0 THEN pg_catalog.substr($1, greatest(CAST(trunc($2) AS integer), 1))
    WHEN -trunc($2) > length($1) THEN NULL
    ELSE pg_catalog.substr($1, length($1) + CAST(trunc($2) AS integer) + 1) END, '') $$;
CREATE FUNCTION pg_temp.substr(text, numeric, numeric) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN trunc($3) < 1 THEN NULL
    ELSE NULLIF(pg_catalog.substr(pg_temp.substr($1, $2), 1, CAST(trunc($3) AS integer)), '') END $$;
CREATE FUNCTION pg_temp.rpad(anyelement, numeric) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(pg_catalog.rpad(CAST($1 AS text), CAST(trunc($2) AS integer)), '') $$;
CREATE FUNCTION pg_temp.rpad(anyelement, numeric, text) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(pg_catalog.rpad(CAST($1 AS text), CAST(trunc($2) AS integer), $3), '') $$;
CREATE FUNCTION pg_temp.lpad(anyelement, numeric) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(pg_catalog.lpad(CAST($1 AS text), CAST(trunc($2) AS integer)), '') $$;
CREATE FUNCTION pg_temp.lpad(anyelement, numeric, text) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(pg_catalog.lpad(CAST($1 AS text), CAST(trunc($2) AS integer), $3), '') $$;

CREATE FUNCTION pg_temp.substr(anyelement, numeric) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(CASE
    WHEN $2 >= 0 THEN pg_catalog.substr(CAST($1 AS text), greatest(CAST(trunc($2) AS integer), 1))
    WHEN -trunc($2) > length(CAST($1 AS text)) THEN NULL
    ELSE pg_catalog.substr(CAST($1 AS text), length(CAST($1 AS text)) + CAST(trunc($2) AS integer) + 1) END, '') $$;
CREATE FUNCTION pg_temp.substr(anyelement, numeric, numeric) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN trunc($3) < 1 THEN NULL
    ELSE NULLIF(pg_catalog.substr(pg_temp.substr(CAST($1 AS text), $2), 1, CAST(trunc($3) AS integer)), '') END $$;

CREATE FUNCTION pg_temp.instr(text, text) RETURNS integer LANGUAGE sql IMMUTABLE
AS $$ SELECT strpos($1, $2) $$;
CREATE FUNCTION pg_temp.instr(text, text, integer, integer DEFAULT 1) RETURNS integer LANGUAGE plpgsql IMMUTABLE
AS $$
DECLARE
    at integer;
    found integer := 0;
    n integer := length($1);
    m integer := length($2);
BEGIN
    IF $1 IS NULL OR $2 IS NULL OR $3 IS NULL OR $4 IS NULL THEN RETURN NULL; END IF;
    IF $3 = 0 OR $4 < 1 THEN RETURN 0; END IF;
    IF $3 > 0 THEN
        at := $3;
        WHILE at + m - 1 <= n LOOP
            IF pg_catalog.substr($1, at, m) = $2 THEN
                found := found + 1;
                IF found = $4 THEN RETURN at; END IF;
            END IF;
            at := at + 1;
        END LOOP;
    ELSE
        at := n + $3 + 1;
        IF at + m - 1 > n THEN at := n - m + 1; END IF;
        WHILE at >= 1 LOOP
            IF pg_catalog.substr($1, at, m) = $2 THEN
                found := found + 1;
                IF found = $4 THEN RETURN at; END IF;
            END IF;
            at := at - 1;
        END LOOP;
    END IF;
    RETURN 0;
END $$;

CREATE FUNCTION pg_temp.replace(text, text, text) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN $1 IS NULL THEN NULL WHEN $2 IS NULL OR $2 = '' THEN $1
    ELSE NULLIF(pg_catalog.replace($1, $2, coalesce($3, '')), '') END $$;
CREATE FUNCTION pg_temp.replace(text, text) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_temp.replace($1, $2, CAST(NULL AS text)) $$;
)SQL";
}

namespace {

// Works on plain characters with no knowledge of SQL, so it also reaches into function bodies
// between $$ marks, which the schema script needs. from must not be empty: find would then match
// at each position and the loop would not end. The text is taken by value, so the caller's string
// is left alone and the copy can be edited in place.
std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    // The search goes on behind the inserted text, so a replacement that contains the search text
    // is not replaced again. With "s." for "pg_temp.", the text "pg_temp.a(pg_temp.b)" first
    // becomes "s.a(pg_temp.b)"; the search resumes at 2, finds the next match at 4 and ends with
    // "s.a(s.b)".
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// Identifies the text of the base script, so the value stored as the schema's comment can be
// compared with that of the running program. Any edit to the script, even in one of its SQL
// comments, is meant to give a new value. The statements that oracleCompatibilitySchemaScript adds
// around the script and the name of the schema are not part of the digest, so changing only those
// leaves the version as it is.
std::string oracleCompatibilityVersion()
{
    // FNV-1a: a digest that stays the same from build to build for the same text.
    std::uint64_t h = 14695981039346656037ull;
    // Plain char may be signed, and the script holds letters outside ASCII in its Portuguese
    // names. Ç is stored in UTF-8 as 0xC3 0x87; without the cast 0xC3 could widen to
    // 0xFFFFFFFFFFFFFFC3 and the digest would depend on the platform. The exclusive or comes
    // before the multiplication, which is what makes this the 1a variant. The product wraps at 64
    // bits, which is well defined for an unsigned type. The closing null byte ends the loop and is
    // not hashed.
    for (const char *c = oracleCompatibilityScript(); *c; ++c)
        h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    // The text takes 13 characters of prefix, 16 hexadecimal digits and the closing null, 30 in
    // all. A longer prefix has 10 characters to spare before snprintf would cut off the end of the
    // digest.
    char text[40];
    // The digits are padded with zeros to 16, so the version has a fixed length. It contains no
    // quote, and the schema script relies on that when it puts the version between single quotes
    // without escaping it. The cast matches the argument to %llx, since uint64_t is plain unsigned
    // long on some platforms.
    std::snprintf(text, sizeof text, "vexal-compat %016llx", static_cast<unsigned long long>(h));
    return text;
}

// Returns one text of many statements that replaces the shared schema as a whole, so functions
// dropped from the script do not linger in it. Running it needs the right to drop and create that
// schema. The functions still follow each session's own language settings after the move, because
// vx_nls reads them with current_setting at the time of the call.
std::string oracleCompatibilitySchemaScript()
{
    // A std::string is needed for the concatenations below, as two plain character arrays cannot
    // be added. The name goes into the SQL without quotes, so kCompatSchema has to be an
    // identifier that is valid unquoted.
    const std::string schema = kCompatSchema;
    // Changes the names being created and the calls inside the bodies alike. vx_minus, for
    // example, calls pg_temp.vx_sub_days; if only its own name were changed, it would go on
    // looking for that function in the caller's temporary schema, where it need not exist. The
    // point belongs to the search text, so the prefix is replaced only where it qualifies a name.
    // Calls to pg_catalog are left as they are, so the wrappers still reach the built-in functions
    // and do not call themselves.
    std::string body = replaceAll(oracleCompatibilityScript(), "pg_temp.", schema + ".");
    // The view is created without the pg_temp prefix, so the replacement above does not reach it.
    // This one depends on the exact wording in the script: if that line is written differently,
    // nothing is replaced, the view stays temporary, and the GRANT on the schema's dual below has
    // no view to apply to.
    body = replaceAll(body, "CREATE TEMP VIEW dual", "CREATE VIEW " + schema + ".dual");
    // The order matters. The old schema goes first, and CASCADE also removes objects elsewhere
    // that depend on it, such as views using its functions. The grants follow the objects they
    // name. PostgreSQL lets PUBLIC execute new functions by default, so they need only USAGE on
    // the schema, while the view needs its own SELECT. The version comes last: if the statements
    // run in order and stop at an error, an incomplete schema does not carry it.
    return "DROP SCHEMA IF EXISTS " + schema + " CASCADE;\nCREATE SCHEMA " + schema + ";\n" + body +
           "\nGRANT USAGE ON SCHEMA " + schema + " TO PUBLIC;\nGRANT SELECT ON " + schema +
           ".dual TO PUBLIC;\nCOMMENT ON SCHEMA " + schema + " IS '" + oracleCompatibilityVersion() +
           "';\n";
}

// Turns calls of the session's functions into calls of the shared schema's. In "SELECT
// pg_temp.trunc (d) FROM pg_temp.t" the first prefix is replaced, since a parenthesis follows the
// name, and the second is kept. It works on tokens and not with replaceAll, because here the
// prefix may also stand before names that are not functions of the script. The function's name is
// not checked against the script: any call qualified with pg_temp is redirected.
std::string callingCompatSchema(std::string_view adaptedSql)
{
    std::string out;
    // The 32 extra characters are room for a schema name longer than pg_temp at a few calls. It
    // only saves reallocations; the string still grows if there are more.
    out.reserve(adaptedSql.size() + 32);
    const std::vector<sql::Token> tokens = sql::tokenize(adaptedSql);
    // Each step adds the text of one token. When a call is found only its first token is
    // exchanged; the point, the name and the parenthesis are added unchanged by the steps that
    // follow, so the index is not moved ahead.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const sql::Token &t = tokens[i];
        // Only calls: pg_temp.name( ; a temporary table of the session stays where it is.
        std::size_t next = i + 3;
        // Starts behind the three tokens prefix, point and name, and passes over blanks, since SQL
        // allows them between a function's name and its parenthesis. Near the end of the list next
        // may start beyond the last token, so the bound is tested before the token is read.
        while (next < tokens.size() && tokens[next].kind == sql::TokenKind::Space)
            ++next;
        // The prefix is compared without regard to case, so PG_TEMP.trunc(d) matches too. The
        // point and the name must follow directly as the next two tokens; blanks are accepted only
        // before the parenthesis. The order of the tests matters, as the two size checks stand
        // before the accesses they guard: i + 2 covers the point and the name, next covers the
        // parenthesis.
        if (t.kind == sql::TokenKind::Ident && sql::equalsNoCase(t.text, "pg_temp") &&
            i + 2 < tokens.size() && tokens[i + 1].text == "." &&
            tokens[i + 2].kind == sql::TokenKind::Ident && next < tokens.size() &&
            tokens[next].text == "(")
            out += kCompatSchema;
        else
            out += t.text;
    }
    // Without a matching call this is just the tokens joined again, so SQL that uses none of the
    // functions can be passed through as well.
    return out;
}

}  // namespace engine::postgres
