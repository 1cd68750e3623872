-- The example's invoice data: one customer, one invoice and its lines.
PRAGMA foreign_keys = ON;

CREATE TABLE customer (
    id      INTEGER PRIMARY KEY,
    name    TEXT NOT NULL,
    street  TEXT NOT NULL,
    city    TEXT NOT NULL
);

CREATE TABLE product (
    id      INTEGER PRIMARY KEY,
    name    TEXT NOT NULL,
    price   REAL NOT NULL
);

CREATE TABLE invoice (
    id          INTEGER PRIMARY KEY,
    number      TEXT NOT NULL,
    issued      TEXT NOT NULL,
    customer_id INTEGER NOT NULL REFERENCES customer(id),
    note        TEXT NOT NULL
);

CREATE TABLE invoice_line (
    invoice_id  INTEGER NOT NULL REFERENCES invoice(id),
    position    INTEGER NOT NULL,
    product_id  INTEGER NOT NULL REFERENCES product(id),
    quantity    INTEGER NOT NULL,
    PRIMARY KEY (invoice_id, position)
);

INSERT INTO customer VALUES (1, 'Brasserie du Marché', '12, rue des Écoles', '69002 Lyon');

INSERT INTO product VALUES
    (1, 'Café en grains, 1 kg', 18.50),
    (2, 'Thé vert Sencha, 500 g', 12.90),
    (3, 'Sirop d''érable, 250 ml', 9.75),
    (4, 'Machine à expresso Duo', 1249.00),
    (5, 'Moulin à café électrique', 189.00),
    (6, 'Tasses en porcelaine (6)', 42.00),
    (7, 'Filtres papier (1000)', 7.20),
    (8, 'Détartrant, 1 l', 11.40),
    (9, 'Service d''entretien annuel', 350.00),
    (10, 'Chocolat chaud, 1 kg', 14.60),
    (11, 'Sucre en morceaux, 5 kg', 8.90),
    (12, 'Pot à lait inox', 23.50);

INSERT INTO invoice VALUES (1, '2026-0117', '2026-12-16', 1,
    'Merci de votre confiance. Le paiement est dû sous trente jours à compter de la date de '
    || 'facture. Les marchandises restent notre propriété jusqu''au paiement intégral; en cas '
    || 'de retard, des pénalités au taux légal s''appliquent sans rappel préalable.');

-- Seventy lines, so that the report needs several pages.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70)
INSERT INTO invoice_line (invoice_id, position, product_id, quantity)
SELECT 1, i, (i * 7) % 12 + 1, (i * 13) % 9 + 1 FROM n;
