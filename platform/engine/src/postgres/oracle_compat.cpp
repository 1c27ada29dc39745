#include "oracle_compat.h"

namespace engine::postgres {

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

CREATE FUNCTION pg_temp.nvl2(anyelement, anycompatible, anycompatible) RETURNS anycompatible LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN $1 IS NOT NULL THEN $2 ELSE $3 END $$;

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
CREATE FUNCTION pg_temp.trunc(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_catalog.trunc($1) $$;
CREATE FUNCTION pg_temp.trunc(double precision, integer) RETURNS numeric LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_catalog.trunc(CAST($1 AS numeric), $2) $$;

CREATE FUNCTION pg_temp.to_date(text) RETURNS timestamp LANGUAGE sql STABLE
AS $$ SELECT CAST(NULLIF(trim($1), '') AS timestamp(0)) $$;
CREATE FUNCTION pg_temp.to_date(timestamp) RETURNS timestamp LANGUAGE sql IMMUTABLE AS $$ SELECT $1 $$;
CREATE FUNCTION pg_temp.to_date(text, text) RETURNS timestamp LANGUAGE sql STABLE
AS $$ SELECT CAST(to_timestamp(NULLIF($1, ''), $2) AS timestamp(0)) $$;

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

CREATE FUNCTION pg_temp.to_char(numeric) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT CAST(trim_scale($1) AS text) $$;
CREATE FUNCTION pg_temp.to_char(double precision) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT CAST($1 AS text) $$;
CREATE FUNCTION pg_temp.to_char(timestamp) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT pg_catalog.to_char($1, 'DD/MM/YYYY HH24:MI:SS') $$;
CREATE FUNCTION pg_temp.to_char(text) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT NULLIF($1, '') $$;
CREATE FUNCTION pg_temp.to_char(numeric, text) RETURNS text LANGUAGE sql STABLE
AS $$ SELECT NULLIF(pg_catalog.to_char($1, $2), '') $$;
CREATE FUNCTION pg_temp.to_char(double precision, text) RETURNS text LANGUAGE sql STABLE
AS $$ SELECT NULLIF(pg_catalog.to_char($1, $2), '') $$;
CREATE FUNCTION pg_temp.to_char(timestamp, text) RETURNS text LANGUAGE sql STABLE
AS $$ SELECT NULLIF(pg_catalog.to_char($1, $2), '') $$;

CREATE FUNCTION pg_temp.to_number(text) RETURNS numeric LANGUAGE sql IMMUTABLE
AS $$ SELECT CAST(NULLIF(trim($1), '') AS numeric) $$;
CREATE FUNCTION pg_temp.to_number(numeric) RETURNS numeric LANGUAGE sql IMMUTABLE AS $$ SELECT $1 $$;
CREATE FUNCTION pg_temp.to_number(text, text) RETURNS numeric LANGUAGE sql STABLE
AS $$ SELECT pg_catalog.to_number(NULLIF($1, ''), $2) $$;

CREATE FUNCTION pg_temp.rpad(text, integer) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(pg_catalog.rpad($1, $2), '') $$;
CREATE FUNCTION pg_temp.rpad(text, integer, text) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(pg_catalog.rpad($1, $2, $3), '') $$;
CREATE FUNCTION pg_temp.lpad(text, integer) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(pg_catalog.lpad($1, $2), '') $$;
CREATE FUNCTION pg_temp.lpad(text, integer, text) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(pg_catalog.lpad($1, $2, $3), '') $$;
CREATE FUNCTION pg_temp.substr(text, numeric) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(CASE
    WHEN $2 >= 0 THEN pg_catalog.substr($1, greatest(CAST(trunc($2) AS integer), 1))
    WHEN -trunc($2) > length($1) THEN NULL
    ELSE pg_catalog.substr($1, length($1) + CAST(trunc($2) AS integer) + 1) END, '') $$;
CREATE FUNCTION pg_temp.substr(text, numeric, numeric) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN trunc($3) < 1 THEN NULL
    ELSE NULLIF(pg_catalog.substr(pg_temp.substr($1, $2), 1, CAST(trunc($3) AS integer)), '') END $$;
CREATE FUNCTION pg_temp.rpad(anyelement, integer) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(pg_catalog.rpad(CAST($1 AS text), $2), '') $$;
CREATE FUNCTION pg_temp.rpad(anyelement, integer, text) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(pg_catalog.rpad(CAST($1 AS text), $2, $3), '') $$;
CREATE FUNCTION pg_temp.lpad(anyelement, integer) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(pg_catalog.lpad(CAST($1 AS text), $2), '') $$;
CREATE FUNCTION pg_temp.lpad(anyelement, integer, text) RETURNS text LANGUAGE sql IMMUTABLE
AS $$ SELECT NULLIF(pg_catalog.lpad(CAST($1 AS text), $2, $3), '') $$;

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

}  // namespace engine::postgres
