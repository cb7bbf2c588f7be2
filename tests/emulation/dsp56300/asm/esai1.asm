; A 56362 with its 56367 partner: port C pin 0 as an output read back, and a
; ramp played out of the second ESAI (registers in Y, vectors $40 above the
; first one's) from a fast transmit interrupt. Port C and the Y page sit at
; short peripheral addresses that a56 cannot encode; those moves are written
; as words (checked in the tests).
	org	p:$0
	jmp	start
	org	p:$78
	dc	$04CE20		; movep a,y:<<$ffff80 (ESAI_1 TX0)
	add	x0,a
	org	p:$100
start	move	#>$000009,y0
	movep	y0,x:$fffd
	move	#>$000001,y0
	dc	$04C6DE		; movep y0,x:<<$ffffbe (PRRC: pin 0 an output)
	dc	$04C6DD		; movep y0,x:<<$ffffbd (PDRC)
	dc	$044FDD		; movep x:<<$ffffbd,b
	move	b,x:$200
	move	#>$000200,y0
	dc	$04C636		; movep y0,y:<<$ffff96 (ESAI_1 TCCR: two slots a frame)
	move	#>$400001,y0
	dc	$04C635		; movep y0,y:<<$ffff95 (ESAI_1 TCR: TE0, transmit interrupt)
	move	#>$000100,x0
	clr	a
	andi	#$fc,mr
loop	move	(r5)+
	jmp	loop
